#include "platform/sha256.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

using namespace corvane;

TEST(Sha256, GivesTheStandardDigestsWhicheverLibraryComputesThem)
{
    struct Case {
        QByteArray input;
        const char *hex;
    };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input.toStdString());
        EXPECT_EQ(sha256(c.input).toHex(), QByteArray(c.hex));
    }
    // A large buffer, as a photo is hashed, against Qt's own.
    QByteArray big(3 * 1024 * 1024 + 17, Qt::Uninitialized);
    for (qsizetype i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>((i * 131) ^ (i >> 9));
    EXPECT_EQ(sha256(big), QCryptographicHash::hash(big, QCryptographicHash::Sha256));
#ifdef Q_OS_LINUX
    // Every Debian system has OpenSSL's library; were it not found, backups would slow
    // down several times without a word.
    EXPECT_TRUE(sha256UsesOpenSsl());
#endif
}
