#pragma once
// Passwords kept in settings files are stored in a protected form:
//
//   "ENC1:" + base64(nonce[16] || ciphertext || tag[16])
//
//   encKey = HMAC-SHA256(key, "enc"), macKey = HMAC-SHA256(key, "mac")
//   ciphertext = plain XOR the blocks HMAC-SHA256(encKey, nonce || counter),
//                counter a 32-bit big-endian number from 0
//   tag = first 16 bytes of HMAC-SHA256(macKey, "ENC1" || nonce || ciphertext)
//
// The 32-byte key is the file "secret.key" in the key folder (mode 0600 in a
// 0700 folder), made with random bytes on first use. It keeps the secrets out
// of copied or shared settings files; it is no defence against someone who
// can read the user's own files.

#include <string>

namespace kestova {

// The protected form of plain; "" stays "". Throws std::runtime_error when the
// key cannot be made or its file is not trusted (wrong size, not a regular
// file of ours, mode wider than 0600): a secret is never stored in the clear.
std::string ProtectSecret(const std::string& plain);

// The plain text of stored. A value without the "ENC1:" prefix comes from an
// older file and is returned unchanged. A damaged value, or one made with
// another key or with none available, gives "" and *ok false.
std::string UnprotectSecret(const std::string& stored, bool* ok = nullptr);

// Folder of "secret.key"; empty restores the default, UserConfigDir().
void SetSecretKeyFolder(const std::string& folder);
std::string SecretKeyFolder();

} // namespace kestova
