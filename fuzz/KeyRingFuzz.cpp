// The key ring as the keychain item holds it, on arbitrary bytes. Loading never throws and yields
// exactly what the strict decoder makes of the item; a ring that reads survives a save and a load.
#include <cstdint>
#include <map>
#include <string>

#include "FuzzSupport.h"
#include "Messages/E2E/core/E2EKeyRing.h"

namespace {
// One item, handed out as the fuzzer wrote it.
class OneItemKeychain : public Keychain {
public:
    explicit OneItemKeychain(Bytes item) : item_(std::move(item)) {}
    std::optional<Bytes> read(std::string_view, std::string_view) override { return item_; }
    void write(std::string_view, std::string_view, const Bytes& value) override { item_ = value; }
    void remove(std::string_view, std::string_view) override { item_.reset(); }
    void removeAll(std::string_view) override { item_.reset(); }

private:
    std::optional<Bytes> item_;
};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    OneItemKeychain keychain(Bytes(data, data + size));
    const auto loaded = Fuzz::noThrow("loading the key ring", [&] { return E2EKeyChain::load(keychain); });
    const auto json = Fuzz::json(Fuzz::text(data, size));
    const auto decoded = json ? Fuzz::decodeRoundTrip<E2EKeyRing>(*json, "key ring") : std::nullopt;
    Fuzz::require(loaded == decoded, "the keychain load and the decoder disagree");
    if (!loaded) return 0;
    Fuzz::require(E2EKeyChain::save(keychain, *loaded), "a ring that was read could not be saved");
    Fuzz::require(E2EKeyChain::load(keychain) == loaded, "a saved ring reads back different");
    return 0;
}
