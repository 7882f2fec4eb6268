#pragma once
// The sound and the opener of stickers that developer modes show: they play nothing and open nothing,
// so a self-test or a measurement never makes a noise or starts a browser.
#include "Desk/ui/StickerServices.h"
#include "platform/SoundPlayer.h"

class Silence final : public SoundPlayer {
public:
    void play(Effect, double) override {}
};

class NoOpener final : public StickerOpener {
public:
    bool hasSomethingToOpen(const Sticker&) const override { return false; }
    void open(const Sticker&) override {}
};
