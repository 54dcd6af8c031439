#include "orvihttp/tls/server_credentials.h"

#include "orvihttp/tls/mbedtls_parts.h"
#include "orvihttp/tls/tls_random.h"
#include "orvihttp/tls/utc_time.h"

namespace {

// The message for the first certificate of the chain that is not valid at
// `now`, or "".
std::string ValidityError(const CertificateChain& chain, const std::string& file, int64_t now) {
  bool first = true;
  for (const mbedtls_x509_crt* certificate = &chain.parts().chain;
       certificate != nullptr && certificate->raw.p != nullptr; certificate = certificate->next) {
    const std::string which =
        first ? "The certificate in " + file : "A certificate of the chain in " + file;
    first = false;
    const int64_t notBefore = X509TimeSeconds(certificate->valid_from);
    const int64_t notAfter = X509TimeSeconds(certificate->valid_to);
    if (now > notAfter) {
      return which + " expired on " + UtcTimeText(notAfter) + ".";
    }
    if (now < notBefore) {
      return which + " is not valid before " + UtcTimeText(notBefore) + ".";
    }
  }
  return "";
}

bool IsEncryptedPem(const std::string& text) {
  return text.find("-----BEGIN ENCRYPTED PRIVATE KEY-----") != std::string::npos ||
         text.find("Proc-Type: 4,ENCRYPTED") != std::string::npos;
}

bool HoldsPemPrivateKey(const std::string& text) {
  for (const char* label : {"-----BEGIN PRIVATE KEY-----", "-----BEGIN RSA PRIVATE KEY-----",
                            "-----BEGIN EC PRIVATE KEY-----"}) {
    if (text.find(label) != std::string::npos) {
      return true;
    }
  }
  return false;
}

}  // namespace

ServerCredentials::ServerCredentials(std::shared_ptr<const CertificateChain> chain,
                                     std::unique_ptr<PrivateKeyParts> key)
    : chain_(std::move(chain)), key_(std::move(key)) {}

ServerCredentials::~ServerCredentials() = default;

ServerCredentialsResult LoadServerCredentials(const std::string& certificateFile,
                                              const std::string& keyFile, int64_t now) {
  ServerCredentialsResult result;
  std::string certificateText;
  std::string keyText;
  if (!ReadCredentialFile(certificateFile, "certificate file", &certificateText, &result.error) ||
      !ReadCredentialFile(keyFile, "key file", &keyText, &result.error)) {
    return result;
  }
  return ParseServerCredentials(certificateText, keyText, certificateFile, keyFile, now);
}

ServerCredentialsResult ParseServerCredentials(const std::string& certificateText,
                                               const std::string& keyText,
                                               const std::string& certificateFile,
                                               const std::string& keyFile, int64_t now) {
  ServerCredentialsResult result;
  if (!StartTlsLibrary()) {
    result.error = "The system gave no random numbers for TLS.";
    return result;
  }
  CertificateChainResult chain = ParseCertificateChain(certificateText, certificateFile);
  if (!chain.chain) {
    result.error = chain.error;
    return result;
  }
  if (IsEncryptedPem(keyText)) {
    result.error = "The key file " + keyFile +
                   " is protected by a password; the server needs the key without one.";
    return result;
  }
  if (!HoldsPemPrivateKey(keyText)) {
    result.error = "The key file " + keyFile +
                   " holds no private key in PEM form (a block that starts with "
                   "-----BEGIN PRIVATE KEY----- or -----BEGIN RSA PRIVATE KEY----- or "
                   "-----BEGIN EC PRIVATE KEY-----).";
    return result;
  }
  auto key = std::make_unique<PrivateKeyParts>();
  const int parsed =
      mbedtls_pk_parse_key(&key->key, reinterpret_cast<const unsigned char*>(keyText.c_str()),
                           keyText.size() + 1, nullptr, 0, TlsRandom, TlsRandomState());
  if (parsed != 0) {
    result.error = "The key file " + keyFile + " holds a PEM key that cannot be read (error " +
                   MbedtlsErrorCode(parsed) + ").";
    return result;
  }
  const mbedtls_pk_type_t type = mbedtls_pk_get_type(&key->key);
  if (type != MBEDTLS_PK_RSA && type != MBEDTLS_PK_ECKEY) {
    result.error = "The key in " + keyFile + " is neither an RSA nor an EC key.";
    return result;
  }
  if (mbedtls_pk_check_pair(&chain.chain->parts().chain.pk, &key->key, TlsRandom,
                            TlsRandomState()) != 0) {
    result.error =
        "The key in " + keyFile + " does not belong to the certificate in " + certificateFile + ".";
    return result;
  }
  result.error = ValidityError(*chain.chain, certificateFile, now);
  if (!result.error.empty()) {
    return result;
  }
  result.credentials = std::make_shared<ServerCredentials>(chain.chain, std::move(key));
  return result;
}
