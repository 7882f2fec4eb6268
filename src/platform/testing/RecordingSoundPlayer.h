#pragma once
// The sound double: plays nothing and remembers every effect with its volume, in order.
#include <utility>
#include <vector>

#include "platform/SoundPlayer.h"

class RecordingSoundPlayer final : public SoundPlayer {
public:
    void play(Effect effect, double volume) override { played.emplace_back(effect, volume); }

    std::vector<Effect> effects() const {
        std::vector<Effect> out;
        for (const auto& [effect, volume] : played) out.push_back(effect);
        return out;
    }

    std::vector<std::pair<Effect, double>> played;
};
