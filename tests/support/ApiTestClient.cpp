#include "support/ApiTestClient.h"

#include <gtest/gtest.h>

#include "platform/testing/FixedAppFolders.h"
#include "platform/MainBundle.h"

std::filesystem::path ApiTestClient::caCertificate() { return std::filesystem::path(QUILLORY_TEST_CERTS) / "ca.pem"; }

ApiTestClient::ApiTestClient(const std::string& baseUrl, Options options)
    : defaults(dir_ / "config", "com.quillory.test"),
      bundle(std::make_shared<MemoryBundle>(MemoryBundle::Values{
          {std::string(InfoKey::apiBase), baseUrl},
          {std::string(InfoKey::serverCA), caCertificate().string()},
          {std::string(InfoKey::bundleIdentifier), "com.quillory.mac"},
          {std::string(InfoKey::version), "1.2.3"},
          {std::string(InfoKey::build), "7"},
      })) {
    for (auto& [key, value] : options.info) bundle->set(key, value);
    previous_ = MainBundle::install(bundle);
    Keychain& keys = options.keychain ? *options.keychain : keychain;
    client_ = std::make_unique<ApiClient>(DeviceIdentity::keychain(keys, defaults),
                                          options.clock ? *options.clock : ApiClient::systemClock(),
                                          std::make_shared<FixedAppFolders>(dir_.path()));
}

ApiTestClient::~ApiTestClient() {
    client_.reset();
    MainBundle::install(previous_);
}
