#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

// Ed25519 verification of release archives (libsodium).
namespace QuorRemote {

// Standard Base64 with its padding and nothing else (no line breaks, no spaces), else nothing.
std::optional<QByteArray> decodeBase64Strict(const QString& text);

// Whether `signatureBase64` is a valid Ed25519 signature of `message` under the 32-byte public
// key `publicKeyBase64`. False when either text does not decode strictly or has the wrong size.
bool verifySignature(QByteArrayView message, const QString& signatureBase64, const QString& publicKeyBase64);

} // namespace QuorRemote
