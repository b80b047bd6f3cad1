// A second process on a test's state database: it finds, writes, reads and removes
// the credential record the way the REST interface does.
#include "cdbconnectionpool.h"
#include "chintent.h"
#include "ckrtvskdetails.h"

#include <cstdio>

namespace {
// The record is looked up by its vskname, here "localvsk"; the callers take a null result to mean
// that none is stored.
QSharedPointer<CHIntent> findCredential()
{
    bool ok = false;
    return CHIntent::findOne(QStringLiteral("CKRTVskDetails"), ok, QStringLiteral("vskname"),
                             QStringLiteral("localvsk"));
}

// An empty value leaves the member as it was, so a write with "" for the username keeps the stored
// username and can't blank it.
void setIfGiven(CHIntent& record, char const* member, QString const& value)
{
    if (!value.isEmpty())
        record.amm(QLatin1String(member), value);
}

// A loaded record is written back under its own row, a new one is saved without a parent (-1 and
// an empty type). The result of either call is what main prints.
int write(QString const& passphrase, QString const& username, QString const& password)
{
    QSharedPointer<CHIntent> record = findCredential();
    const bool stored = !record.isNull();
    if (!stored)
        record.reset(new CKRTVskDetails());
    setIfGiven(*record, "passphrase", passphrase);
    setIfGiven(*record, "username", username);
    setIfGiven(*record, "password", password);
    return stored ? record->update(true) : record->save(-1, QString());
}

void read()
{
    QSharedPointer<CHIntent> record = findCredential();
    if (!record) {
        std::printf("none\n");
        return;
    }
    bool ok = false;
    // The byte arrays from toUtf8() live until the printf statement ends, so their constData()
    // pointers must not be kept beyond it.
    std::printf("%d|%s|%s|%s|%lld\n", record->gi("h_id", ok), record->gs("passphrase", ok).toUtf8().constData(),
                record->gs("username", ok).toUtf8().constData(), record->gs("password", ok).toUtf8().constData(),
                record->gll("providertype", ok));
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    // The file name has to be set before initializeDataBase(), which then works on the test's own
    // database.
    CDBConnectionPool::getInstance()->setFileName(QString::fromUtf8(argv[1]));
    CHIntent::initializeDataBase();
    const QString action = QString::fromUtf8(argv[2]);
    if (action == QLatin1String("read")) {
        read();
    } else if (action == QLatin1String("write") && argc == 6) {
        // A write needs its three values, empty ones included; with another count the call falls
        // through to exit status 2, as an unknown action does.
        std::printf("%d\n", write(QString::fromUtf8(argv[3]), QString::fromUtf8(argv[4]), QString::fromUtf8(argv[5])));
    } else if (action == QLatin1String("remove")) {
        QSharedPointer<CHIntent> record = findCredential();
        // A missing record also prints "not removed", since the null pointer is tested before
        // remove() is called.
        std::printf("%s\n", record && record->remove() ? "removed" : "not removed");
    } else {
        return 2;
    }
    return 0;
}
