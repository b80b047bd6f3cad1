// Runs inside the stand-in host, from the installation's bin folder when it
// migrates.
//   prepare FOLDER PASSWORD [USER]
//                            lays out an earlier version's folder: its state
//                            database (the credential table of that version,
//                            without providertype) holding the user (default
//                            admin) and the password encrypted, and its key
//                            file
//   migrate                  starts up as the program does and migrates;
//                            prints "migrate=<result>"
//   read                     opens the state database as the running version
//                            does and prints the stored credential with the
//                            password decrypted through the key file beside it
#include "ccryptointerfacelinux.h"
#include "cdbconnection.h"
#include "cdbstatement.h"
#include "chintent.h"
#include "cmigrationsequence.h"
#include "constants.h"
#include "global.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>

namespace {

// Takes effect in main() when prepare gets no third argument. Because prepare() always receives a
// concrete user, the stored row is never without one.
const QString DEFAULT_USER = QStringLiteral("admin");

// Runs a single SQL statement that yields no rows. A null statement counts as a failure just like
// a failed execute, so callers can chain calls with && and the first false stops the rest. The
// statement goes back to the connection in both outcomes.
bool run(CDBConnection& connection, QString const& sql)
{
    CDBStatement* statement = connection.createStatement(sql);
    const bool done = statement && statement->execute();
    if (statement)
        connection.deleteStatement(&statement);
    return done;
}

int prepare(QString const& folder, QString const& password, QString const& user)
{
    // One crypto object has to serve the whole chain: it holds the two generated keys, encrypts
    // the password with them and then exports them. The flags given to exportKey, false for the
    // pass phrase and true for the session key, are the ones read() gives to importKey; change
    // them in both places.
    CCryptoInterfaceLinux crypto;
    QString passPhrase, wrapped, cipher;
    // The conditions run left to right and stop at the first failure, so the folder exists before
    // the key file is written and the keys exist before the password is encrypted. AESKEY_FILE is
    // appended without a separator and has to bring its own leading slash.
    if (!QDir().mkpath(folder) || crypto.generateKey(CCryptoInterface::SESSION_KEY) != 0
        || crypto.generateKey(CCryptoInterface::PASS_PHRASE) != 0 || crypto.encrypt(password, cipher) != 0
        || crypto.exportKey(CCryptoInterface::PASS_PHRASE, passPhrase, false) != 0
        || crypto.exportKey(CCryptoInterface::SESSION_KEY, wrapped, true) != 0
        || !CGlobal::writeSecretFile(folder + AESKEY_FILE, wrapped.toLatin1()))
        return 4;
    CDBConnection connection(QDir(folder).absoluteFilePath(DATABASE_FILE_NAME));
    // The INSERT names no columns, so its nine values must keep the order of the nine columns
    // above. The three-argument arg() substitutes in one pass, so a user name containing "%3" is
    // not expanded again. The vskname 'localvsk' is the key that read() searches for.
    const bool written =
        connection.initDB()
        && run(connection,
               QStringLiteral(
                   "CREATE TABLE CKRTVskDetails (h_id_h_LONGLONG INTEGER PRIMARY KEY AUTOINCREMENT,"
                   "vskname_h_STRING TEXT,passphrase_h_STRING TEXT,username_h_STRING TEXT,password_h_STRING TEXT,"
                   "attachable_id_h_LONGLONG INTEGER,attachable_type_h_STRING TEXT,created_at_h_STRING TEXT,"
                   "update_at_h_STRING TEXT)"))
        && run(connection, QStringLiteral("CREATE TABLE CKRTVskDetails_polymorphic ( h_id INTEGER PRIMARY KEY "
                                          "AUTOINCREMENT,parent_id INTEGER NOT NULL,child_id INTEGER NOT NULL,"
                                          "child_type TEXT NOT NULL,child_name TEXT NOT NULL)"))
        && run(connection, QStringLiteral("INSERT INTO CKRTVskDetails VALUES(4,'localvsk',%1,%2,%3,-1,'',"
                                          "'Mar-01-2025 10:00:00:000 am','Mar-01-2025 10:00:00:000 am')")
                               .arg(CDBStatement::toSqlLiteral(passPhrase), CDBStatement::toSqlLiteral(user),
                                    CDBStatement::toSqlLiteral(cipher)));
    return written ? 0 : 4;
}

int migrate()
{
    // The settings have to be in place before the sequence is constructed and run.
    CGlobal::setAppSettings(QStringLiteral("krt"));
    CMigrationSequence sequence;
    const int result = sequence.migrateDB();
    // On a line of its own: the database layer may leave one unfinished.
    std::printf("\nmigrate=%d\n", result);
    CGlobal::cleanUp();
    // The exit status is 0 whatever the migration returned; a caller learns the outcome from the
    // printed line alone.
    return 0;
}

// Latin-1 matches the toLatin1() with which prepare() writes the key file. A file that cannot be
// opened gives an empty text, so the caller cannot tell it from an empty file.
QString keyFileText(QString const& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
}

int read()
{
    // The two calls report in opposite senses: setTempDir() fails with false, setDatabase() with a
    // true value.
    if (!CGlobal::setTempDir(QString()) || CGlobal::setDatabase())
        return 4;
    bool ok = false;
    QSharedPointer<CHIntent> record =
        CHIntent::findOne(QStringLiteral("CKRTVskDetails"), ok, QStringLiteral("vskname"), QStringLiteral("localvsk"));
    // Finding no record is an answer and not an error, hence exit status 0.
    if (!record) {
        std::printf("credential=none\n");
        return 0;
    }
    const QString version = QString(DATABASE_VERSION).replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString keyFile = CGlobal::g_engineTmpDir.canonicalPath() + QLatin1Char('/') + version + AESKEY_FILE;
    CCryptoInterfaceLinux crypto;
    QString password;
    // Any failing step puts a marker in place of the password, so the line below is still printed
    // and shows the user name even when the key file is missing or does not match.
    if (crypto.importKey(CCryptoInterface::PASS_PHRASE, record->gs(QStringLiteral("passphrase"), ok), false) != 0
        || crypto.importKey(CCryptoInterface::SESSION_KEY, keyFileText(keyFile), true) != 0
        || crypto.decrypt(record->gs(QStringLiteral("password"), ok), password) != 0)
        password = QStringLiteral("<undecryptable>");
    // The temporaries behind constData() live until the end of this full expression, so the
    // pointers stay valid for printf. The last field is the column that the table made by
    // prepare() lacks.
    std::printf("credential=%s|%s|%lld\n", record->gs(QStringLiteral("username"), ok).toUtf8().constData(),
                password.toUtf8().constData(), record->gll(QStringLiteral("providertype"), ok));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (CGlobal::setupCryptoLibraryFunctions() != 0)
        return 5;
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (mode == QLatin1String("prepare") && (argc == 4 || argc == 5))
        return prepare(QFile::decodeName(argv[2]), QString::fromLocal8Bit(argv[3]),
                       argc == 5 ? QString::fromLocal8Bit(argv[4]) : DEFAULT_USER);
    if (mode == QLatin1String("migrate") && argc == 2)
        return migrate();
    if (mode == QLatin1String("read") && argc == 2)
        return read();
    // Reached by an unknown mode, by no mode and by a known mode with the wrong number of
    // arguments, such as "read" followed by another word.
    return 2;
}
