// Saves killed midway: a child process saves the profile file, the settings file and a key pair
// over and over and is killed (SIGKILL) at varied moments. Whatever the moment, the file on disk is
// a whole file (the old one or the new one), never a cut one, and keeps its private mode.
#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "providers/Contracts/face_server.hpp"
#include "solvane/Contracts/Setting/setting.hpp"
#include "solvane/Supports/Crypto/openssl_cipher.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

using namespace Ombrix;
using Testing::TempDir;

struct Target {
    const char* name;
    std::string file;
    /// Saves once; `round` makes each save's content different.
    std::function<bool(int round)> save;
    /// Whether the file as read is a whole file of its kind.
    std::function<bool(const std::string& file)> whole;
    unsigned mode;
};

unsigned file_mode(const std::string& file) {
    struct stat info {};
    return ::stat(file.c_str(), &info) == 0 ? static_cast<unsigned>(info.st_mode & 0777) : 0;
}

bool is_temporary_of(const std::filesystem::path& entry, const std::filesystem::path& file) {
    return entry != file && entry.filename().string().rfind(file.filename().string() + ".", 0) == 0;
}

/// Whether a save of `file` is writing its temporary file now.
bool has_temporary(const std::string& file) {
    const std::filesystem::path path(file);
    for (const auto& entry : std::filesystem::directory_iterator(path.parent_path()))
        if (is_temporary_of(entry.path(), path)) return true;
    return false;
}

/// Files next to `file` that a save killed while writing left behind.
int remove_leftovers(const std::string& file) {
    int count = 0;
    const std::filesystem::path path(file);
    for (const auto& entry : std::filesystem::directory_iterator(path.parent_path()))
        if (is_temporary_of(entry.path(), path)) {
            ++count;
            std::filesystem::remove(entry.path());
        }
    return count;
}

TEST(CrashSafeSaves, ASaveKilledMidwayLeavesAWholeFile) {
    TempDir dir;
    const std::string profiles = dir.file("profiles.json"), settings = dir.file("settings.json"),
                      key = dir.file("key.pem"), public_key = dir.file("key.pub.pem");
    // A profile tree large enough that a save takes a while: kills land inside its writes.
    auto tree = Providers::Contracts::ServerSetting::create();
    (void)tree->load(profiles);
    for (int i = 0; i < 3000; ++i) {
        auto server = Providers::Contracts::Server::new_with_provider("MariaDB");
        server->set_title("server " + std::to_string(i));
        server->set_password(std::string(200, 'p'));
        tree->append(server, "", "");
    }
    auto user = Solvane::Contracts::Setting::UserSetting::create();
    (void)user->load(settings);
    auto cipher = Solvane::Supports::Crypto::OpenSSLAsymmetricCipher::create();
    ASSERT_TRUE(cipher->initialize());

    const std::vector<Target> targets{
        {"profiles", profiles,
         [&](int round) {
             tree->unite_servers().front()->set_title("round " + std::to_string(round));
             return static_cast<bool>(tree->save());
         },
         [](const std::string& file) {
             auto loaded = Providers::Contracts::ServerSetting::create();
             return loaded->load(file) && loaded->unite_servers().size() == 3000;
         },
         0600},
        {"settings", settings,
         [&](int round) {
             user->get_general()->set_window_left(round);
             return static_cast<bool>(user->save());
         },
         [](const std::string& file) { return static_cast<bool>(Solvane::Contracts::Setting::UserSetting::create()->load(file)); },
         0600},
        {"key", key, [&](int) { return static_cast<bool>(cipher->save_key_file(public_key, key)); },
         [](const std::string& file) {
             const std::string text = Testing::read_text(file);
             return text.rfind("-----BEGIN PRIVATE KEY-----\n", 0) == 0 &&
                    text.size() > 40 && text.compare(text.size() - 26, 26, "-----END PRIVATE KEY-----\n") == 0;
         },
         0600},
    };
    for (const auto& target : targets) {
        SCOPED_TRACE(target.name);
        ASSERT_TRUE(target.save(0));
        int midway = 0;
        for (int kill = 0; kill < 12; ++kill) {
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                for (int round = 1;; ++round) target.save(round);
            }
            // Half of the kills wait until a save is writing its temporary file, the others land
            // at varied moments.
            if (kill % 2 == 0) {
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
                while (!has_temporary(target.file) && std::chrono::steady_clock::now() < deadline) {
                }
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(3 * kill));
            }
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
            midway += remove_leftovers(target.file);
            EXPECT_TRUE(target.whole(target.file)) << "after kill " << kill;
            EXPECT_EQ(file_mode(target.file), target.mode);
        }
        // Kills that waited for the temporary file cut a save.
        EXPECT_GT(midway, 0);
    }
}

}  // namespace
