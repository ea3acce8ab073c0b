/*
 * Checks a detached Ed25519 signature with libsodium, taking the signature and the key as Base64
 * text. Both texts go through the same strict decoder, and their decoded sizes are compared before
 * libsodium reads them through bare pointers. A failure at one of these steps gives a plain false,
 * with no reason attached.
 */
#include "QuorRemote/Signature.h"

#include <sodium.h>

namespace QuorRemote {

std::optional<QByteArray> decodeBase64Strict(const QString& text) {
    const QByteArray ascii = text.toLatin1();
    // toLatin1 substitutes characters outside Latin-1, so the round trip catches text it altered.
    if (QString::fromLatin1(ascii) != text || ascii.size() % 4 != 0)
        return std::nullopt;
    // Sized for text without padding: a 64-byte signature is 88 characters, which reserves 66
    // bytes before the truncation to 64.
    QByteArray bytes(ascii.size() / 4 * 3, Qt::Uninitialized);
    size_t length = 0;
    // No characters to ignore and no end pointer: anything outside the alphabet, missing
    // padding or trailing characters fail.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<size_t>(bytes.size()),
                          ascii.constData(), static_cast<size_t>(ascii.size()), nullptr, &length, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0)
        return std::nullopt;
    bytes.truncate(static_cast<qsizetype>(length));
    return bytes;
}

bool verifySignature(QByteArrayView message, const QString& signatureBase64, const QString& publicKeyBase64) {
    if (sodium_init() < 0)
        return false;
    const auto signature = decodeBase64Strict(signatureBase64);
    const auto key = decodeBase64Strict(publicKeyBase64);
    // The verify call takes no lengths for these two, so they must be exact here.
    if (!signature || !key || signature->size() != crypto_sign_BYTES || key->size() != crypto_sign_PUBLICKEYBYTES)
        return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature->constData()),
                                       reinterpret_cast<const unsigned char*>(message.data()),
                                       static_cast<unsigned long long>(message.size()),
                                       reinterpret_cast<const unsigned char*>(key->constData())) == 0;
}

} // namespace QuorRemote
