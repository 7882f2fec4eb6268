#pragma once
#include "support/AwaitTask.h"
// An ApiClient aimed at a local server: the server's address and the test CA in the main bundle, the
// device key in a MemoryKeychain, the device id in a scratch defaults suite, downloads in a scratch
// folder. The main bundle it replaced comes back when it goes.
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

#include "Api/services/Api.h"
#include "http/QuilloryServer.h"
#include "support/TempDir.h"
#include "Base/core/UserDefaults.h"
#include "platform/testing/MemoryBundle.h"
#include "platform/testing/MemoryKeychain.h"

struct ApiTestClientOptions {
    Clock* clock = nullptr;         // the system clock when none
    Keychain* keychain = nullptr;   // the client's own MemoryKeychain when none
    MemoryBundle::Values info{};    // further information keys, or replacements ("" removes one)
};

class ApiTestClient {
public:
    using Options = ApiTestClientOptions;

    explicit ApiTestClient(const std::string& baseUrl, Options options = {});
    explicit ApiTestClient(const QuilloryServer& server, Options options = {})
        : ApiTestClient(server.baseUrl(), std::move(options)) {}
    ~ApiTestClient();
    ApiTestClient(const ApiTestClient&) = delete;
    ApiTestClient& operator=(const ApiTestClient&) = delete;

    ApiClient& api() { return *client_; }
    ApiClient* operator->() { return client_.get(); }
    std::filesystem::path privateFolder() const { return dir_ / "private"; }

    static std::filesystem::path caCertificate();

private:
    TempDir dir_;

public:
    MemoryKeychain keychain;
    UserDefaults defaults;
    std::shared_ptr<MemoryBundle> bundle;

private:
    std::shared_ptr<const BundleInfo> previous_;
    std::unique_ptr<ApiClient> client_;
};

// The ApiError a task ends with; fails the test when it ends otherwise.
template <class T>
ApiError failureOf(QCoro::Task<T> task) {
    try {
        awaitTask(std::move(task));
    } catch (const ApiError& error) {
        return error;
    }
    ADD_FAILURE() << "the task did not fail with an ApiError";
    return ApiError(std::nullopt, "none", "none");
}
