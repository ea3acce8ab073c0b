#!/usr/bin/env bash
# Makes the release-signing key pair: writes the Ed25519 private key to PRIVATE.pem (readable by
# its owner only; keep it out of the repository) and prints the public key as the application
# builds it in: -DQUOR_UPDATE_SIGNING_KEY=<Base64 of the raw 32 bytes>.
#   bash scripts/make-signing-key.sh PRIVATE.pem
set -euo pipefail
if (($# != 1)); then
  echo "usage: make-signing-key.sh PRIVATE.pem" >&2
  exit 2
fi
key=$1
if [[ -e $key ]]; then
  echo "make-signing-key: $key exists; not overwritten" >&2
  exit 1
fi
(umask 077 && openssl genpkey -algorithm ed25519 -out "$key")
# The DER form of an Ed25519 public key ends with its 32 raw bytes.
openssl pkey -in "$key" -pubout -outform DER | tail -c 32 | base64 -w0
echo
