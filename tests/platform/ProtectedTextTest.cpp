/*
 * Tests secret protection. ProtectSecret stores text as "ENC1:" plus base64 of a 16-byte nonce,
 * the text XORed with an HMAC-SHA256 keystream, and a 16-byte truncated tag, all under a 32-byte
 * key file in the folder SetSecretKeyFolder names. UnprotectSecret reverses this, passes values
 * without the prefix through unchanged, and reports damage through its ok flag. The fixture points
 * the key folder into a temporary folder before each test and clears it after. The format test
 * rebuilds the expected bytes itself.
 */
#include "platform/ProtectedText.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QTemporaryDir>

#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>

namespace kestova {
namespace {

// Returns the 32-byte HMAC-SHA256 of message under key.
QByteArray Hmac(const QByteArray& key, const QByteArray& message)
{
    return QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha256);
}

class ProtectedTextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Each test gets its own key folder; the key file is only made by the first protection.
        SetSecretKeyFolder(KeyFolder());
    }
    void TearDown() override { SetSecretKeyFolder({}); }
    std::string KeyFolder() const { return dir.path().toStdString() + "/keys/"; }
    std::string KeyFile() const { return KeyFolder() + "secret.key"; }
    QByteArray Key() const
    {
        QFile f(QString::fromStdString(KeyFile()));
        // Returns an empty array when the key file is missing or cannot be opened.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static QByteArray Decode(const std::string& stored)
    {
        // substr(5) skips the "ENC1:" prefix before base64 decoding.
        return QByteArray::fromBase64(QByteArray::fromStdString(stored.substr(5)));
    }
    static std::string Encode(const QByteArray& packed) { return "ENC1:" + packed.toBase64().toStdString(); }
    static mode_t Mode(const std::string& path)
    {
        struct stat st {};
        EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
        return st.st_mode & 07777;
    }

    QTemporaryDir dir;
};

TEST_F(ProtectedTextTest, RoundTripKeepsEveryByte)
{
    const std::string cases[] = {
        "secret",
        std::string("\xE9\xFF\x80\x01\0tail", 10),
        "a|b=c;d\"e",
        std::string(100, 'x'), // several keystream blocks
    };
    for (const auto& plain : cases) {
        const std::string stored = ProtectSecret(plain);
        ASSERT_EQ(stored.rfind("ENC1:", 0), 0u);
        // The stored form holds no '|', CR or LF, so it can be written as one field of a line.
        EXPECT_EQ(stored.find_first_of("|\r\n", 0), std::string::npos);
        bool ok = false;
        EXPECT_EQ(UnprotectSecret(stored, &ok), plain);
        EXPECT_TRUE(ok);
    }
}

TEST_F(ProtectedTextTest, StoredFormIsNonceCiphertextAndTag)
{
    const std::string plain = "correct horse battery staple, and then some more to pass one block";
    const std::string stored = ProtectSecret(plain);
    const QByteArray packed = Decode(stored);
    // The size is 16 for the nonce, one byte per plain byte and 16 for the tag: the 66-byte text
    // here packs to 98 bytes.
    ASSERT_EQ(packed.size(), qsizetype(16 + plain.size() + 16));

    const QByteArray key = Key();
    ASSERT_EQ(key.size(), 32);
    // Separate encryption and MAC keys are derived from the master key by HMAC over fixed labels.
    const QByteArray encKey = Hmac(key, "enc");
    const QByteArray macKey = Hmac(key, "mac");
    const QByteArray nonce = packed.left(16);
    QByteArray stream;
    // Each block is HMAC(encKey, nonce + three zero bytes + counter byte). Blocks are appended
    // until they cover the text, so 66 bytes take three 32-byte blocks.
    for (char counter = 0; stream.size() < qsizetype(plain.size()); ++counter)
        stream += Hmac(encKey, nonce + QByteArray("\0\0\0", 3) + QByteArray(1, counter));
    QByteArray cipher(plain.data(), qsizetype(plain.size()));
    for (qsizetype i = 0; i < cipher.size(); ++i)
        cipher[i] = char(cipher[i] ^ stream[i]);
    EXPECT_EQ(packed.mid(16, cipher.size()).toHex(), cipher.toHex());
    // The tag covers the label "ENC1", the nonce and the ciphertext, cut to its first 16 bytes.
    EXPECT_EQ(packed.right(16).toHex(), Hmac(macKey, "ENC1" + nonce + cipher).left(16).toHex());

    // Nothing of the plain text shows through, in either form.
    for (size_t i = 0; i + 4 <= plain.size(); ++i) {
        const std::string piece = plain.substr(i, 4);
        EXPECT_EQ(stored.find(piece), std::string::npos) << piece;
        EXPECT_FALSE(packed.contains(QByteArray::fromStdString(piece))) << piece;
    }
}

TEST_F(ProtectedTextTest, EachProtectionUsesAFreshNonce)
{
    const std::string a = ProtectSecret("secret");
    const std::string b = ProtectSecret("secret");
    EXPECT_NE(a, b);
    // The first 16 packed bytes, the nonces, differ between the two calls.
    EXPECT_NE(Decode(a).left(16), Decode(b).left(16));
    EXPECT_EQ(UnprotectSecret(a), "secret");
    EXPECT_EQ(UnprotectSecret(b), "secret");
}

TEST_F(ProtectedTextTest, PlainValuesFromOlderFilesReadAsThemselves)
{
    // Values without the exact upper-case "ENC1:" prefix, the empty string included, come back
    // unchanged with ok set to true.
    for (const std::string plain : {"oldpassword", "", "enc1:lower", "ENC1"}) {
        bool ok = false;
        EXPECT_EQ(UnprotectSecret(plain, &ok), plain);
        EXPECT_TRUE(ok) << plain;
    }
    EXPECT_EQ(ProtectSecret(""), "");
}

TEST_F(ProtectedTextTest, DamagedValuesAreRejected)
{
    const std::string stored = ProtectSecret("secret");
    const QByteArray packed = Decode(stored);

    std::vector<std::string> bad;
    // One bit is flipped in the nonce, the first text byte, a later text byte and the last tag
    // byte; each change must fail the tag check.
    for (qsizetype at : {qsizetype(0), qsizetype(16), qsizetype(20), packed.size() - 1}) { // nonce, text, tag
        QByteArray changed = packed;
        changed[at] = char(changed[at] ^ 0x01);
        bad.push_back(Encode(changed));
    }
    bad.push_back(Encode(packed.left(packed.size() - 1)));
    // 31 bytes is shorter than a nonce plus a tag, which is 32.
    bad.push_back(Encode(packed.left(31)));
    bad.push_back("ENC1:");
    bad.push_back("ENC1:not*base64!");
    for (const auto& value : bad) {
        bool ok = true;
        // Every failure gives an empty string and ok set to false.
        EXPECT_EQ(UnprotectSecret(value, &ok), "");
        EXPECT_FALSE(ok) << value;
    }
}

TEST_F(ProtectedTextTest, AnotherKeyCannotRead)
{
    const std::string stored = ProtectSecret("secret");
    SetSecretKeyFolder(dir.path().toStdString() + "/other");
    bool ok = true;
    // A folder with no key makes reading fail rather than creating a key.
    EXPECT_EQ(UnprotectSecret(stored, &ok), ""); // no key there yet
    EXPECT_FALSE(ok);
    // A key made in the other folder still fails the tag of text protected under the first key.
    ProtectSecret("x"); // makes the other key
    ok = true;
    EXPECT_EQ(UnprotectSecret(stored, &ok), "");
    EXPECT_FALSE(ok);
}

TEST_F(ProtectedTextTest, KeyFileIsPrivateAndKept)
{
    ProtectSecret("secret");
    // The key file is made 0600 inside a folder made 0700.
    EXPECT_EQ(Mode(KeyFile()), 0600u);
    EXPECT_EQ(Mode(KeyFolder()), 0700u);
    const QByteArray key = Key();
    EXPECT_EQ(key.size(), 32);
    const std::string stored = ProtectSecret("secret");
    // A second protection reuses the stored key instead of replacing it.
    EXPECT_EQ(Key(), key);
    EXPECT_EQ(UnprotectSecret(stored), "secret");
}

TEST_F(ProtectedTextTest, UntrustedKeyFileStopsProtection)
{
    const std::string stored = ProtectSecret("secret");
    ASSERT_EQ(::chmod(KeyFile().c_str(), 0644), 0);
    // A key file readable by others is refused: protecting throws and reading fails.
    EXPECT_THROW(ProtectSecret("secret"), std::runtime_error);
    bool ok = true;
    EXPECT_EQ(UnprotectSecret(stored, &ok), "");
    EXPECT_FALSE(ok);

    ASSERT_EQ(::chmod(KeyFile().c_str(), 0600), 0);
    QFile f(QString::fromStdString(KeyFile()));
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("x");
    f.close();
    // A key file of 33 bytes is refused too.
    EXPECT_THROW(ProtectSecret("secret"), std::runtime_error);

    // A key another account placed could be known to it.
    if (::geteuid() != 0)
        return;
    ASSERT_TRUE(f.resize(32));
    ASSERT_EQ(::chown(KeyFile().c_str(), 65534, 65534), 0);
    // Even with the right size and mode, a key file owned by another account is refused.
    EXPECT_THROW(ProtectSecret("secret"), std::runtime_error);
}

} // namespace
} // namespace kestova
