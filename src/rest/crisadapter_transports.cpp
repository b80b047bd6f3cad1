// The in-house transport: requests through the in-process client under the
// REST lock, GETs parsed into documents, component downloads and the
// security state; and the document helpers of the page layer.
#include "crisadapter.h"

#include "chintent.h"
#include "credfishlib.h"
#include "logmacro.h"
#include "restconstants.h"
#include "restlogtext.h"

// Requests made through executeRedfishCall pass here, one at a time under the lock. If the lock is
// not obtained, no request goes out and RC_FAILURE is returned.
RetCode CRISAdapter::runRedfishLib(QString operation, QString link, QByteArray& output, QString body)
{
    if (!takeZKRESTLock())
        return RC_FAILURE;
    createRedfishLibIfNeeded();
    // Set before each call because the client object is kept between requests and would otherwise
    // retain the previous setting.
    m_redfishlib->setAbsenceExpected(m_absenceExpected);
    const int result = m_redfishlib->executeRedfishCall(operation, link, body, output);
    unlockZKREST();
    return static_cast<RetCode>(result);
}

// Every operation carries a serialized document; GET and DELETE callers pass an empty one.
RetCode CRISAdapter::performRIScalls(QString operation, QString uri, QByteArray& output, const CHIntent& body)
{
    KRT_LOG_INFO(QStringLiteral("Performing %1 onto %2").arg(operation, uri));
    return runRedfishLib(operation, uri, output, body.toJsonFromHIntent());
}

// Success guarantees a non-null result: a good reply without a parsable document becomes
// RC_FAILURE. If the request itself fails, the caller's pointer is not touched.
RetCode CRISAdapter::funcRISGet(QString uri, QSharedPointer<CHIntent>& result, bool)
{
    QByteArray output;
    const RetCode code = performRIScalls(REST_GET, uri, output, CHIntent());
    if (code != RC_SUCCESS)
        return code;
    const QString text = textFromFirstBrace(output);
    if (text.isNull())
        return RC_FAILURE;
    result = CHIntent::toHIntentFromJson(text);
    return result.isNull() ? RC_FAILURE : RC_SUCCESS;
}

RetCode CRISAdapter::executeDownloadCommand(QString name, QString destination, bool)
{
    KRT_LOG_INFO(QStringLiteral("Performing component download from %1 to path %2").arg(name, destination));
    QByteArray output;
    // The body argument carries the destination path here, and the component name takes the place
    // of the link.
    return runRedfishLib(REST_DOWNLOADCOMP, name, output, destination);
}

// Uses a different client call from runRedfishLib, so it takes and releases the lock itself.
int CRISAdapter::getSecurityStatus(QString& state)
{
    if (!takeZKRESTLock())
        return RC_FAILURE;
    createRedfishLibIfNeeded();
    const int result = m_redfishlib->getVmwareSecurityState(state);
    unlockZKREST();
    return result;
}

// Returns true on failure, so callers treat a true result as the error case. The document is
// replaced only when the text was parsed.
bool CRISAdapter::getHIntentFromJSONFile(QString path, CHIntent& document)
{
    QString text;
    CGlobal::readFromFile(text, path);
    QSharedPointer<CHIntent> read = CHIntent::toHIntentFromJson(text);
    if (read.isNull())
        return true;
    document = *read;
    return false;
}

bool CRISAdapter::copySingleMemberFromHIntent(CHIntent& source, CHIntent& target, QString name, MemberType type)
{
    bool ok = false;
    // Each getter runs, and sets ok, before its value is copied.
    const auto copy = [&](auto value) { return ok && target.amm(name, value); };
    const auto copyDocuments = [&](auto value) { return ok && target.amm(name, value, false); };
    switch (type) {
    case MEMBER_TYPE_BOOL:
        return copy(source.gb(name, ok));
    case MEMBER_TYPE_INT:
        // Both integer kinds are stored as long long, so an int member arrives in the target in
        // the same form as a long one.
        return copy(static_cast<long long>(source.gi(name, ok)));
    case MEMBER_TYPE_DOUBLE:
        return copy(source.gd(name, ok));
    case MEMBER_TYPE_STRING:
        return copy(source.gs(name, ok));
    case MEMBER_TYPE_LONG:
        return copy(static_cast<long long>(source.gll(name, ok)));
    case MEMBER_TYPE_HINTENT:
        return copyDocuments(source.gh(name, ok));
    case MEMBER_TYPE_HINTENT_LIST:
        return copyDocuments(source.ghl(name, ok));
    }
    // Reached only for a type outside the cases above, which counts as a failed copy.
    return false;
}
