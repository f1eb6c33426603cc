/*
 * Encrypts short secrets under a per-user random key file and decrypts them again. ProtectSecret
 * loads the key through LoadOrCreateKey, which reads it with ReadKey or else creates the folders
 * and links a new key file into place. It derives separate encryption and MAC keys by HMAC, XORs
 * the text with an HMAC counter keystream under a fresh nonce, and appends a truncated tag.
 * UnprotectSecret only reads an existing key and checks the tag in constant time before it
 * decrypts. The key folder is the one piece of state shared between calls, guarded by folderMutex,
 * and Wiped zeroes key material when its holder leaves scope.
 */
#include "platform/ProtectedText.h"

#include "platform/Paths.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestova {

namespace {

// UnprotectSecret compares sizeof kPrefix - 1, which is 5 characters, so the terminating zero is
// not part of the match.
constexpr char kPrefix[] = "ENC1:";
constexpr qsizetype kKeySize = 32;
// The nonce and the tag are fixed fields at the head and tail of the packed bytes, so a decoded
// value shorter than 32 bytes cannot hold both.
constexpr qsizetype kNonceSize = 16;
constexpr qsizetype kTagSize = 16;
const char kKeyFileName[] = "secret.key";

// Guards only keyFolder; the key file itself is not serialised by this lock.
std::mutex folderMutex;
std::string keyFolder;

// Overwrites a secret before its memory is given back.
struct Wiped {
    QByteArray bytes;
    ~Wiped()
    {
        if (!bytes.isEmpty())
            std::memset(bytes.data(), 0, static_cast<size_t>(bytes.size()));
    }
};

// Takes 4 bytes per generated word and copies only what still fits into the last one: a count of
// 18 uses five words, and the fifth supplies 2 bytes.
QByteArray RandomBytes(qsizetype count)
{
    QByteArray out(count, Qt::Uninitialized);
    for (qsizetype i = 0; i < count; i += 4) {
        const quint32 word = QRandomGenerator::system()->generate();
        std::memcpy(out.data() + i, &word, static_cast<size_t>(std::min<qsizetype>(4, count - i)));
    }
    return out;
}

QByteArray Hmac(const QByteArray& key, const QByteArray& message)
{
    // HMAC-SHA256 gives 32 bytes; note that Qt's argument order is message first and key second.
    return QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha256);
}

std::string KeyPath(std::string folder)
{
    return IncludeTrailingSlash(std::move(folder)) + kKeyFileName;
}

// Reads the key; nullopt when the file does not exist. Throws when it exists
// but cannot be trusted or read.
std::optional<QByteArray> ReadKey(const std::string& path)
{
    // O_NOFOLLOW makes a symlink at the path fail with an errno other than ENOENT, so it throws
    // instead of being read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (errno == ENOENT)
            return std::nullopt;
        throw std::runtime_error("secret key file cannot be opened");
    }
    struct stat st {};
    QByteArray key(kKeySize, Qt::Uninitialized);
    // The mask 07177 rejects setuid, setgid, sticky and owner-execute bits and every group or
    // other bit, so modes 0600 and 0400 pass while 0644 fails; the size must be exactly 32.
    bool trusted = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()
        && (st.st_mode & 07177) == 0 && st.st_size == kKeySize;
    if (trusted) {
        qsizetype got = 0;
        while (got < kKeySize) {
            const ssize_t n = ::read(fd, key.data() + got, static_cast<size_t>(kKeySize - got));
            if (n < 0 && errno == EINTR)
                continue;
            // Ends on an error or on end of file, and the check below then treats a short read as
            // untrusted.
            if (n <= 0)
                break;
            got += n;
        }
        trusted = got == kKeySize;
    }
    ::close(fd);
    if (!trusted) {
        // Zeroes any partly read key before throwing.
        std::memset(key.data(), 0, static_cast<size_t>(key.size()));
        throw std::runtime_error("secret key file not trusted");
    }
    return key;
}

// Loops over partial writes; a write error or a zero-byte write returns false.
bool WriteAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// Creates each path component in turn with mode 0700, subject to umask; components that already
// exist are left with their current modes.
void MakeFolder0700(const std::string& folder)
{
    std::string path = folder;
    // Trims trailing slashes so that the last component ends at path.size(), keeping a lone "/".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    // Index 0 is never a split point, so the root is not created. For "/a/b/", trimmed to "/a/b",
    // this runs mkdir on "/a" and then "/a/b".
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '/')
            continue;
        // Skips the empty component between doubled slashes, as in "a//b".
        if (path[i - 1] == '/')
            continue;
        if (::mkdir(path.substr(0, i).c_str(), 0700) != 0 && errno != EEXIST)
            throw std::runtime_error("secret key folder cannot be made");
    }
}

// The key, made on first use. Two programs starting together must end up with
// one key: it is written to a temporary file and linked into place, which
// fails rather than replaces when the other one was quicker.
QByteArray LoadOrCreateKey(const std::string& folder)
{
    const std::string path = KeyPath(folder);
    // A key file that exists but is untrusted throws here, so no new key is ever written over it.
    if (auto key = ReadKey(path))
        return *key;

    MakeFolder0700(folder);
    std::string temp = path + ".XXXXXX";
    // mkostemp creates a new file under a unique name in place of the six Xs.
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("secret key file cannot be made");
    Wiped fresh{RandomBytes(kKeySize)};
    // The mode is set before writing so the file matches ReadKey's check, and fsync makes sure a
    // linked file holds the whole key; the chain stops at the first failure.
    const bool written = ::fchmod(fd, 0600) == 0 && WriteAll(fd, fresh.bytes) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        ::unlink(temp.c_str());
        throw std::runtime_error("secret key file cannot be written");
    }
    // EEXIST means another process placed its key first; that is accepted, and its key is read
    // below.
    if (::link(temp.c_str(), path.c_str()) != 0 && errno != EEXIST) {
        ::unlink(temp.c_str());
        throw std::runtime_error("secret key file cannot be put in place");
    }
    ::unlink(temp.c_str());
    // Re-reads the file rather than returning fresh, so both processes in a race end up using the
    // key that won.
    if (auto key = ReadKey(path))
        return *key;
    throw std::runtime_error("secret key file vanished");
}

// Each block is HMAC(encKey, nonce + 4-byte big-endian counter), 32 bytes long. For length 40,
// counters 0 and 1 give 64 bytes, which are cut to 40; the reserve covers the last block's
// overshoot.
QByteArray Keystream(const QByteArray& encKey, const QByteArray& nonce, qsizetype length)
{
    QByteArray stream;
    stream.reserve(length + 32);
    for (quint32 counter = 0; stream.size() < length; ++counter) {
        QByteArray block = nonce;
        block.append(static_cast<char>(counter >> 24));
        block.append(static_cast<char>(counter >> 16));
        block.append(static_cast<char>(counter >> 8));
        block.append(static_cast<char>(counter));
        stream.append(Hmac(encKey, block));
    }
    stream.truncate(length);
    return stream;
}

QByteArray Tag(const QByteArray& macKey, const QByteArray& nonce, const QByteArray& cipher)
{
    return Hmac(macKey, QByteArray("ENC1") + nonce + cipher).left(kTagSize);
}

// ORs every byte difference without stopping early, so the time depends only on the length.
bool EqualConstantTime(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// stream must be at least as long as bytes; both callers request exactly that length. The same XOR
// encrypts and decrypts.
QByteArray XorWith(QByteArray bytes, const QByteArray& stream)
{
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(bytes[i] ^ stream[i]);
    return bytes;
}

} // namespace

void SetSecretKeyFolder(const std::string& folder)
{
    std::lock_guard lock(folderMutex);
    keyFolder = folder;
}

// The lock covers only the read of keyFolder; the UserConfigDir fallback is taken outside it.
std::string SecretKeyFolder()
{
    {
        std::lock_guard lock(folderMutex);
        if (!keyFolder.empty())
            return keyFolder;
    }
    return UserConfigDir();
}

std::string ProtectSecret(const std::string& plain)
{
    // An empty value never touches or creates the key file.
    if (plain.empty())
        return {};
    const std::string folder = SecretKeyFolder();
    Wiped key{LoadOrCreateKey(folder)};
    Wiped encKey{Hmac(key.bytes, "enc")};
    Wiped macKey{Hmac(key.bytes, "mac")};

    // A fresh nonce on each call means the same text is stored differently every time.
    const QByteArray nonce = RandomBytes(kNonceSize);
    Wiped stream{Keystream(encKey.bytes, nonce, static_cast<qsizetype>(plain.size()))};
    const QByteArray cipher = XorWith(QByteArray(plain.data(), static_cast<qsizetype>(plain.size())), stream.bytes);
    // Five plain bytes give 16 + 5 + 16 = 37 packed bytes, which are 52 base64 characters, or 57
    // with the prefix.
    const QByteArray packed = nonce + cipher + Tag(macKey.bytes, nonce, cipher);
    return kPrefix + packed.toBase64().toStdString();
}

std::string UnprotectSecret(const std::string& stored, bool* ok)
{
    // ok becomes true only for an unprefixed value or after a tag that matches.
    if (ok)
        *ok = false;
    if (stored.compare(0, sizeof kPrefix - 1, kPrefix) != 0) {
        if (ok)
            *ok = true;
        return stored;
    }
    const QByteArray encoded = QByteArray::fromStdString(stored.substr(sizeof kPrefix - 1));
    const auto decoded = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
    // Exactly 32 bytes leaves an empty cipher, which decrypts to "" with ok true if its tag
    // matches.
    if (!decoded || decoded.decoded.size() < kNonceSize + kTagSize)
        return {};
    const QByteArray& packed = decoded.decoded;
    const QByteArray nonce = packed.left(kNonceSize);
    const QByteArray cipher = packed.mid(kNonceSize, packed.size() - kNonceSize - kTagSize);
    const QByteArray tag = packed.right(kTagSize);

    // Only reads the key: creating a new one here could never verify an existing value.
    Wiped key;
    try {
        auto found = ReadKey(KeyPath(SecretKeyFolder()));
        if (!found)
            return {};
        key.bytes = *found;
    } catch (const std::runtime_error&) {
        return {};
    }
    Wiped encKey{Hmac(key.bytes, "enc")};
    Wiped macKey{Hmac(key.bytes, "mac")};
    // A mismatch means damage or a different key, and no bytes are decrypted.
    if (!EqualConstantTime(Tag(macKey.bytes, nonce, cipher), tag))
        return {};
    Wiped stream{Keystream(encKey.bytes, nonce, cipher.size())};
    Wiped plain{XorWith(cipher, stream.bytes)};
    if (ok)
        *ok = true;
    return plain.bytes.toStdString();
}

} // namespace kestova
