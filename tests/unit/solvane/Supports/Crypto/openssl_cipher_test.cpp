#include <glib.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "providers/Contracts/face_server.hpp"
#include "solvane/Contracts/Setting/setting.hpp"
#include "solvane/Foundation/services.hpp"
#include "solvane/Helpers/service_helper.hpp"
#include "solvane/Helpers/password_helper.hpp"
#include "solvane/Supports/Crypto/openssl_cipher.hpp"
#include "tests/support/log_records.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

using Ombrix::Providers::Contracts::Server;
using Ombrix::Solvane::Contracts::Crypto::ISymmetricCipher;
using Ombrix::Solvane::Helpers::PasswordHelper;
using Ombrix::Solvane::Supports::Crypto::OpenSSLAsymmetricCipher;
using Ombrix::Solvane::Supports::Crypto::OpenSSLSymmetricCipher;
using Ombrix::Testing::LogRecords;
using Ombrix::Testing::read_text;
using Ombrix::Testing::TempDir;
using Ombrix::Testing::write_text;
using Bytes = std::vector<std::uint8_t>;

Bytes bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }
std::string text(const Bytes& data, std::size_t length) { return std::string(data.begin(), data.begin() + length); }

std::string hex(const std::string& data) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : data) (out += digits[c >> 4]) += digits[c & 15];
    return out;
}

std::string sha1(const std::string& data) {
    GChecksum* sum = g_checksum_new(G_CHECKSUM_SHA1);
    g_checksum_update(sum, reinterpret_cast<const guchar*>(data.data()), static_cast<gssize>(data.size()));
    guint8 digest[20];
    gsize size = sizeof digest;
    g_checksum_get_digest(sum, digest, &size);
    g_checksum_free(sum);
    return std::string(reinterpret_cast<char*>(digest), size);
}

// The stored-password key schedule written out independently of OpenSSL: EVP_BytesToKey with
// SHA-1, two rounds and the salt cut or zero-padded to 8 bytes; returns key (32) + IV (16) in hex.
std::pair<std::string, std::string> derive(const std::string& key, std::string salt) {
    salt.resize(8, '\0');
    std::string material, block;
    while (material.size() < 48) {
        block = sha1(sha1(block + key + salt));
        material += block;
    }
    return {hex(material.substr(0, 32)), hex(material.substr(32, 16))};
}

bool run(const std::string& command) { return std::system((command + " 2>/dev/null >/dev/null").c_str()) == 0; }

unsigned mode_of(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 0777) : 0;
}

TEST(OpenSSLSymmetricCipher, SizesBuffersAndRoundTrips) {
    struct Case {
        std::size_t size, cipher_length, cipher_buffer;
    };
    auto cipher = OpenSSLSymmetricCipher::create();
    ASSERT_TRUE(cipher->initialize("alice", "db-host-01"));
    for (const Case& c : {Case{0, 16, 16}, Case{5, 16, 21}, Case{16, 32, 32}, Case{33, 48, 49}}) {
        SCOPED_TRACE(c.size);
        const Bytes plain(c.size, 'p');
        auto encrypted = cipher->encrypt(plain);
        ASSERT_TRUE(encrypted);
        EXPECT_EQ(encrypted->length, c.cipher_length);
        EXPECT_EQ(encrypted->buffer.size(), c.cipher_buffer);
        for (std::size_t i = encrypted->length; i < encrypted->buffer.size(); ++i) EXPECT_EQ(encrypted->buffer[i], 0);
        auto again = cipher->encrypt(plain);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->buffer, encrypted->buffer);  // same key, same IV, same cipher text

        const Bytes sent(encrypted->buffer.begin(), encrypted->buffer.begin() + encrypted->length);
        auto decrypted = cipher->decrypt(sent);
        ASSERT_TRUE(decrypted);
        EXPECT_EQ(decrypted->length, c.size);
        EXPECT_EQ(decrypted->buffer.size(), sent.size() + 1);
        EXPECT_EQ(text(decrypted->buffer, decrypted->length), std::string(c.size, 'p'));
        EXPECT_EQ(decrypted->buffer[decrypted->length], 0);
    }
}

TEST(OpenSSLSymmetricCipher, MatchesTheOpenSSLToolBothWays) {
    struct Case {
        std::string key, salt, plain;
    };
    const std::vector<Case> cases{
        {"alice", "db-host-01.example.com", "s3cret!"},  // salt cut to 8 bytes
        {"bob", "pc", "exactly sixteen!"},              // salt shorter than 8 bytes, padded with zeros
        {"", "", ""},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key + "/" + c.salt);
        auto cipher = OpenSSLSymmetricCipher::create();
        ASSERT_TRUE(cipher->initialize(c.key, c.salt));
        const auto [key, iv] = derive(c.key, c.salt);
        const std::string tool = "openssl enc -aes-256-cbc -K " + key + " -iv " + iv;

        auto encrypted = cipher->encrypt(bytes(c.plain));
        ASSERT_TRUE(encrypted);
        write_text(dir.file("ours.bin"), text(encrypted->buffer, encrypted->length));
        ASSERT_TRUE(run(tool + " -d -in " + dir.file("ours.bin") + " -out " + dir.file("ours.txt")));
        EXPECT_EQ(read_text(dir.file("ours.txt")), c.plain);

        write_text(dir.file("theirs.txt"), c.plain + " and more");
        ASSERT_TRUE(run(tool + " -in " + dir.file("theirs.txt") + " -out " + dir.file("theirs.bin")));
        auto decrypted = cipher->decrypt(bytes(read_text(dir.file("theirs.bin"))));
        ASSERT_TRUE(decrypted);
        EXPECT_EQ(text(decrypted->buffer, decrypted->length), c.plain + " and more");
    }
}

TEST(OpenSSLSymmetricCipher, WrongKeyOrDamagedCipherTextFailsTheFinalStep) {
    auto cipher = OpenSSLSymmetricCipher::create();
    ASSERT_TRUE(cipher->initialize("alice", "host-one"));
    auto encrypted = cipher->encrypt(bytes("password"));
    ASSERT_TRUE(encrypted);
    const Bytes sent(encrypted->buffer.begin(), encrypted->buffer.begin() + encrypted->length);

    ASSERT_TRUE(cipher->initialize("mallory", "host-one"));
    auto wrong = cipher->decrypt(sent);
    // The padding check rejects a wrong key, unless by chance it verifies; then the text is garbage.
    if (wrong) {
        EXPECT_NE(text(wrong->buffer, wrong->length), "password");
    } else {
        EXPECT_EQ(wrong.error().domain, "Crypto");
        EXPECT_EQ(wrong.error().code, -1);
        EXPECT_EQ(wrong.error().message, "Failed to decrypt data finally");
    }

    ASSERT_TRUE(cipher->initialize("alice", "host-one"));
    auto truncated = cipher->decrypt(Bytes(sent.begin(), sent.end() - 3));
    ASSERT_FALSE(truncated);
    EXPECT_EQ(truncated.error().message, "Failed to decrypt data finally");
}

TEST(OpenSSLAsymmetricCipher, PemFilesWorkWithTheOpenSSLTool) {
    TempDir dir;
    const std::string pub = dir.file("key.pub.pem"), priv = dir.file("key.pem");
    write_text(priv, "an older file that others could read");
    ::chmod(priv.c_str(), 0644);
    const mode_t old_mask = ::umask(022);
    auto cipher = OpenSSLAsymmetricCipher::create();
    ASSERT_TRUE(cipher->initialize());
    const auto saved = cipher->save_key_file(pub, priv);
    ::umask(old_mask);
    ASSERT_TRUE(saved) << saved.error().message;
    EXPECT_EQ(mode_of(priv), 0600u);
    EXPECT_EQ(mode_of(pub), 0644u);
    EXPECT_EQ(read_text(priv).rfind("-----BEGIN PRIVATE KEY-----\n", 0), 0u);
    EXPECT_EQ(read_text(pub).rfind("-----BEGIN PUBLIC KEY-----\n", 0), 0u);
    const auto pem = cipher->save_key();
    EXPECT_EQ(pem.private_key, bytes(read_text(priv) + std::string(1, '\0')));
    EXPECT_EQ(pem.public_key, bytes(read_text(pub) + std::string(1, '\0')));

    // Library encrypts, the tool decrypts.
    auto encrypted = cipher->encrypt(bytes("to the tool"));
    ASSERT_TRUE(encrypted);
    EXPECT_EQ(encrypted->length, 256u);
    write_text(dir.file("ours.bin"), text(encrypted->buffer, encrypted->length));
    ASSERT_TRUE(run("openssl pkeyutl -decrypt -inkey " + priv + " -pkeyopt rsa_padding_mode:oaep -in " +
                    dir.file("ours.bin") + " -out " + dir.file("ours.txt")));
    EXPECT_EQ(read_text(dir.file("ours.txt")), "to the tool");

    // The tool encrypts with the public file, a fresh object that loaded the private file decrypts.
    write_text(dir.file("theirs.txt"), "from the tool");
    ASSERT_TRUE(run("openssl pkeyutl -encrypt -pubin -inkey " + pub + " -pkeyopt rsa_padding_mode:oaep -in " +
                    dir.file("theirs.txt") + " -out " + dir.file("theirs.bin")));
    auto loaded = OpenSSLAsymmetricCipher::create();
    ASSERT_TRUE(loaded->load_private_key(priv));
    auto decrypted = loaded->decrypt(bytes(read_text(dir.file("theirs.bin"))));
    ASSERT_TRUE(decrypted);
    EXPECT_EQ(text(decrypted->buffer, decrypted->length), "from the tool");

    // A public key encrypts but cannot decrypt.
    auto public_only = OpenSSLAsymmetricCipher::create();
    ASSERT_TRUE(public_only->load_public_key(pub));
    auto sealed = public_only->encrypt(bytes("x"));
    ASSERT_TRUE(sealed);
    EXPECT_FALSE(public_only->decrypt(Bytes(sealed->buffer.begin(), sealed->buffer.begin() + sealed->length)));
    ASSERT_TRUE(loaded->decrypt(Bytes(sealed->buffer.begin(), sealed->buffer.begin() + sealed->length)));
}

TEST(OpenSSLAsymmetricCipher, ReportsWhatFailed) {
    TempDir dir;
    write_text(dir.file("junk.pem"), "not a key\n");
    auto keyed = OpenSSLAsymmetricCipher::create();
    ASSERT_TRUE(keyed->initialize());
    auto empty = OpenSSLAsymmetricCipher::create();

    struct Case {
        const char* name;
        Ombrix::Core::Status status;
        const char* message;
    };
    auto status_of = [](auto result) { return result ? Ombrix::Core::Status{} : Ombrix::Core::fail(result.error()); };
    // A generation that reports success with no key, or with a key of another kind.
    auto no_key = OpenSSLAsymmetricCipher::create();
    OpenSSLAsymmetricCipher::set_keygen([](evp_pkey_ctx_st*, evp_pkey_st** key) {
        *key = nullptr;
        return 1;
    });
    const auto without_key = no_key->initialize();
    OpenSSLAsymmetricCipher::set_keygen([](evp_pkey_ctx_st*, evp_pkey_st** key) {
        *key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
        return 1;
    });
    const auto other_kind = no_key->initialize();
    OpenSSLAsymmetricCipher::set_keygen(nullptr);
    const std::vector<Case> cases{
        {"no key from a generation that succeeded", without_key, "Failed to set RSA engine to public key."},
        {"a key of another kind", other_kind, "Failed to set RSA engine to public key."},
        {"signing", status_of(keyed->sign(bytes("x"))), "signing is not supported"},
        {"no key", status_of(empty->encrypt(bytes("x"))), "Failed to create public key context."},
        {"no key", status_of(empty->decrypt(bytes("x"))), "Failed to create public key context."},
        {"over the OAEP limit", status_of(keyed->encrypt(Bytes(215, 'a'))), "Failed to encrypt data."},
        {"not a cipher text", status_of(keyed->decrypt(Bytes(256, 1))), "Failed to decrypt data."},
        {"missing file", empty->load_private_key(dir.file("missing.pem")), "Failed to load private key."},
        {"junk file", empty->load_public_key(dir.file("junk.pem")), "Failed to load public key."},
        {"no private key", empty->save_key_file(dir.file("a.pub"), dir.file("a.pem")), "Failed to write private key."},
        {"no folder", keyed->save_key_file(dir.file("x/a.pub"), dir.file("x/a.pem")), "Failed to write private key."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.status);
        EXPECT_EQ(c.status.error().domain, "Crypto");
        EXPECT_EQ(c.status.error().message, c.message);
    }
    EXPECT_TRUE(keyed->encrypt(Bytes(214, 'a')));
    EXPECT_EQ(mode_of(dir.file("a.pem")), 0u);  // nothing written without a private key
}

TEST(PasswordHelper, ProtectsTheFieldsInUseInTheStoredFormat) {
    Ombrix::Solvane::Foundation::Services::register_instance<ISymmetricCipher>(OpenSSLSymmetricCipher::create());
    auto server = Server::create();
    server->set_password("db pass");
    server->set_ssh_password("ssh pass");  // SSH is off: stays as it is
    server->set_property("ssl-using", Ombrix::Core::Value::from_boolean(true));
    server->set_ssl_password("");  // empty: stays empty

    PasswordHelper::encrypt_password(server);
    EXPECT_NE(server->get_password(), "db pass");
    EXPECT_EQ(server->get_ssh_password(), "ssh pass");
    EXPECT_EQ(server->get_ssl_password(), "");

    // Base64 of AES-256-CBC keyed by the user name and salted with the host name.
    TempDir dir;
    gsize size = 0;
    guchar* raw = g_base64_decode(server->get_password().c_str(), &size);
    write_text(dir.file("stored.bin"), std::string(reinterpret_cast<char*>(raw), size));
    g_free(raw);
    const auto [key, iv] = derive(g_get_user_name(), g_get_host_name());
    ASSERT_TRUE(run("openssl enc -d -aes-256-cbc -K " + key + " -iv " + iv + " -in " + dir.file("stored.bin") +
                    " -out " + dir.file("stored.txt")));
    EXPECT_EQ(read_text(dir.file("stored.txt")), "db pass");

    PasswordHelper::decrypt_password(server);
    EXPECT_EQ(server->get_password(), "db pass");
    EXPECT_EQ(server->get_ssh_password(), "ssh pass");

    LogRecords log;
    server->set_password("bm90IGEgY2lwaGVyIHRleHQ=");
    PasswordHelper::decrypt_password(server);
    EXPECT_EQ(server->get_password(), "bm90IGEgY2lwaGVyIHRleHQ=");
    EXPECT_EQ(log.count("decrypt password failed: Failed to decrypt data finally"), 1u);
}

TEST(PasswordHelper, GeneratesPasswordsFromTheFourClasses) {
    const std::string all = std::string(PasswordHelper::NUMBERS) + std::string(PasswordHelper::SPECIALS) +
                            std::string(PasswordHelper::VOWELS) + std::string(PasswordHelper::CONSONANTS);
    for (std::size_t length : {0u, 1u, 12u, 4000u}) {
        auto password = PasswordHelper::generate_password(length);
        ASSERT_TRUE(password);
        EXPECT_EQ(password->size(), length);
        EXPECT_EQ(password->find_first_not_of(all), std::string::npos) << *password;
        if (length == 4000) {
            // Classes are chosen evenly, so each holds about a quarter of a long password.
            for (std::string_view cls : {PasswordHelper::NUMBERS, PasswordHelper::SPECIALS, PasswordHelper::VOWELS,
                                         PasswordHelper::CONSONANTS}) {
                std::size_t count = 0;
                for (char c : *password) count += cls.find(c) != std::string_view::npos;
                EXPECT_GT(count, 800u) << cls;
                EXPECT_LT(count, 1200u) << cls;
            }
        }
    }
    EXPECT_NE(*PasswordHelper::generate_password(32), *PasswordHelper::generate_password(32));
}

}  // namespace

TEST(ServiceHelper, ResolvesWhatTheHostRegistered) {
    using Ombrix::Solvane::Foundation::Services;
    using Ombrix::Solvane::Helpers::ServiceHelper;
    auto symmetric = OpenSSLSymmetricCipher::create();
    auto asymmetric = OpenSSLAsymmetricCipher::create();
    auto settings = Ombrix::Solvane::Contracts::Setting::UserSetting::create();
    auto servers = Ombrix::Providers::Contracts::ServerSetting::create();
    Services::register_instance<ISymmetricCipher>(symmetric);
    Services::register_instance<Ombrix::Solvane::Contracts::Crypto::IAsymmetricCipher>(asymmetric);
    Services::register_instance<Ombrix::Solvane::Contracts::Setting::UserSetting>(settings);
    Services::register_instance<Ombrix::Providers::Contracts::ServerSetting>(servers);
    EXPECT_EQ(ServiceHelper::cipher().get(), symmetric.get());
    EXPECT_EQ(ServiceHelper::pubkey().get(), asymmetric.get());
    EXPECT_EQ(ServiceHelper::setting(), settings);
    EXPECT_EQ(ServiceHelper::servers(), servers);
}
