// The user's own certificate and key: what loads, and the one clear message
// for each way a pair of files can be wrong.
#include "orvihttp/tls/server_credentials.h"

#include <gtest/gtest.h>

#include "foundation/file_system.h"
#include "foundation/paths.h"
#include "orvihttp/tls/made_certificate.h"
#include "orvihttp/tls/tls_server_config.h"
#include "orvihttp/tls/utc_time.h"
#include "tests/orvihttp/tls/openssl_tool.h"
#include "tests/support/test_support.h"

namespace {

constexpr int64_t kDay = 86400;

// Two made pairs in folders "a" and "b" of one temporary folder.
class ServerCredentialsTest : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"a", "b"}) {
      ASSERT_TRUE(CreateFolder(folder_.File(name)));
      std::string error;
      ASSERT_TRUE(
          MakeCertificate(folder_.File(name), CertificateNames{{"localhost"}, {}}, now_, &error))
          << error;
    }
  }
  std::string Certificate(const char* pair) {
    return JoinPath(folder_.File(pair), kMadeCertificateFile);
  }
  std::string Key(const char* pair) { return JoinPath(folder_.File(pair), kMadeKeyFile); }
  // Loads and expects a failure whose message holds each of `parts`.
  void ExpectMessage(const std::string& certificate, const std::string& key, int64_t at,
                     std::initializer_list<std::string> parts) {
    ServerCredentialsResult result = LoadServerCredentials(certificate, key, at);
    EXPECT_FALSE(result.credentials);
    for (const std::string& part : parts) {
      EXPECT_NE(result.error.find(part), std::string::npos) << part << "\n" << result.error;
    }
  }

  TempFolder folder_;
  const int64_t now_ = UtcNow();
};

TEST_F(ServerCredentialsTest, EachBadFileHasItsOwnMessageNamingTheFile) {
  const std::string missing = folder_.File("missing.crt");
  ExpectMessage(missing, Key("a"), now_, {"certificate file " + missing, "does not exist"});
  ExpectMessage(Certificate("a"), missing, now_, {"key file " + missing, "does not exist"});
  ExpectMessage(folder_.path(), Key("a"), now_, {folder_.path(), "is a folder"});

  const std::string text = folder_.File("text.txt");
  ASSERT_TRUE(WriteFileBytes(text, "just some words\n"));
  ExpectMessage(text, Key("a"), now_, {text, "holds no certificate in PEM form"});
  ExpectMessage(Certificate("a"), text, now_, {text, "holds no private key in PEM form"});
  // The certificate file is not a key, nor the key file a certificate.
  ExpectMessage(Key("a"), Key("a"), now_, {"holds no certificate in PEM form"});
  ExpectMessage(Certificate("a"), Certificate("a"), now_, {"holds no private key in PEM form"});

  const std::string damaged = folder_.File("damaged.pem");
  ASSERT_TRUE(WriteFileBytes(damaged,
                             "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n"
                             "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n"));
  ExpectMessage(damaged, Key("a"), now_, {damaged, "certificate that cannot be read", "error -0x"});
  ExpectMessage(Certificate("a"), damaged, now_, {damaged, "key that cannot be read"});

  const std::string encrypted = folder_.File("encrypted.key");
  ASSERT_TRUE(WriteFileBytes(encrypted,
                             "-----BEGIN ENCRYPTED PRIVATE KEY-----\nAAAA\n"
                             "-----END ENCRYPTED PRIVATE KEY-----\n"));
  ExpectMessage(Certificate("a"), encrypted, now_, {encrypted, "protected by a password"});

  ExpectMessage(
      Certificate("a"), Key("b"), now_,
      {"The key in " + Key("b") + " does not belong to the certificate in " + Certificate("a")});

  ExpectMessage(
      Certificate("a"), Key("a"), now_ + 826 * kDay,
      {"The certificate in " + Certificate("a") + " expired on " + UtcTimeText(now_ + 825 * kDay)});
  ExpectMessage(Certificate("a"), Key("a"), now_ - kDay,
                {"is not valid before " + UtcTimeText(now_)});

  // The good pair loads, and a server configuration takes it.
  ServerCredentialsResult good = LoadServerCredentials(Certificate("a"), Key("a"), now_);
  ASSERT_TRUE(good.credentials) << good.error;
  EXPECT_TRUE(good.error.empty());
  std::string error;
  EXPECT_TRUE(TlsServerConfig::Create(good.credentials, &error)) << error;
}

TEST_F(ServerCredentialsTest, UsersOwnRsaAndEcPairsFromOpensslLoadWithTheirChain) {
  if (!OpensslReachable()) {
    GTEST_SKIP() << "openssl is not reachable here";
  }
  struct Kind {
    const char* name;
    const char* newKey;
  };
  for (const Kind& kind :
       {Kind{"rsa", "rsa:2048"}, Kind{"ec", "ec -pkeyopt ec_paramgen_curve:P-384"}}) {
    SCOPED_TRACE(kind.name);
    const std::string certificate = folder_.File(std::string(kind.name) + ".crt");
    const std::string key = folder_.File(std::string(kind.name) + ".key");
    int code = -1;
    const std::string made = RunOpenssl(std::string("req -x509 -newkey ") + kind.newKey +
                                            " -nodes -days 30 -subj /CN=example.test" +
                                            " -addext subjectAltName=DNS:example.test -keyout \"" +
                                            key + "\" -out \"" + certificate + "\"",
                                        &code);
    ASSERT_EQ(code, 0) << made;
    // A chain as users get it from an authority: their certificate, then one
    // that vouches for it (here another, unrelated one).
    ASSERT_TRUE(
        WriteFileBytes(certificate, ReadFileBytes(certificate) + ReadFileBytes(Certificate("b"))));
    // openssl's certificate is valid from the moment it was made.
    ServerCredentialsResult loaded = LoadServerCredentials(certificate, key, UtcNow() + 1);
    ASSERT_TRUE(loaded.credentials) << loaded.error;
    EXPECT_EQ(loaded.credentials->chain().Size(), 2);
    EXPECT_EQ(loaded.credentials->chain().SubjectAltNames(),
              std::vector<std::string>{"DNS:example.test"});
    std::string error;
    EXPECT_TRUE(TlsServerConfig::Create(loaded.credentials, &error)) << error;

    // The same key with a password is refused with the password message.
    const std::string locked = folder_.File(std::string(kind.name) + "-locked.key");
    RunOpenssl("pkey -in \"" + key + "\" -aes256 -passout pass:secret -out \"" + locked + "\"",
               &code);
    ASSERT_EQ(code, 0);
    ExpectMessage(certificate, locked, UtcNow() + 1, {"protected by a password"});
  }
}

TEST(UtcTime, CountsCalendarDaysAndWritesBothForms) {
  EXPECT_EQ(UtcTimeText(0), "1970-01-01 00:00:00 UTC");
  EXPECT_EQ(UtcTimeText(951782400), "2000-02-29 00:00:00 UTC");
  EXPECT_EQ(UtcTimeText(4102444799), "2099-12-31 23:59:59 UTC");
  EXPECT_EQ(X509TimeText(1700000000), "20231114221320");
  for (int64_t seconds :
       {int64_t{0}, int64_t{951782400}, int64_t{1700000000}, int64_t{4102444799}}) {
    EXPECT_EQ(UtcSeconds(UtcDateTimeOf(seconds)), seconds);
  }
}

}  // namespace
