// The in-house transport: requests through the in-process client under the
// REST lock, GETs parsed into documents, component downloads and the
// security state; and the document helpers of the page layer.
#include "crisadapter.h"

#include "chintent.h"
#include "constants.h"
#include "credfishlib.h"
#include "logmacro.h"
#include "restlogtext.h"

RetCode CRISAdapter::runRedfishLib(QString operation, QString link, QByteArray& output, QString body)
{
    if (!takeZKRESTLock())
        return RC_FAILURE;
    createRedfishLibIfNeeded();
    const int result = m_redfishlib->executeRedfishCall(operation, link, body, output);
    unlockZKREST();
    return static_cast<RetCode>(result);
}

RetCode CRISAdapter::performRIScalls(QString operation, QString uri, QByteArray& output, const CHIntent& body)
{
    KRT_LOG_INFO(QStringLiteral("Performing %1 onto %2").arg(operation, uri));
    return runRedfishLib(operation, uri, output, body.toJsonFromHIntent());
}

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
    return runRedfishLib(REST_DOWNLOADCOMP, name, output, destination);
}

int CRISAdapter::getSecurityStatus(QString& state)
{
    if (!takeZKRESTLock())
        return RC_FAILURE;
    createRedfishLibIfNeeded();
    const int result = m_redfishlib->getVmwareSecurityState(state);
    unlockZKREST();
    return result;
}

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
    switch (type) {
    case MEMBER_TYPE_BOOL: {
        const bool value = source.gb(name, ok);
        return ok && target.amm(name, value);
    }
    case MEMBER_TYPE_INT: {
        const long long value = source.gi(name, ok);
        return ok && target.amm(name, value);
    }
    case MEMBER_TYPE_DOUBLE: {
        const double value = source.gd(name, ok);
        return ok && target.amm(name, value);
    }
    case MEMBER_TYPE_STRING: {
        const QString value = source.gs(name, ok);
        return ok && target.amm(name, value);
    }
    case MEMBER_TYPE_LONG: {
        const long long value = source.gll(name, ok);
        return ok && target.amm(name, value);
    }
    case MEMBER_TYPE_HINTENT: {
        const QSharedPointer<CHIntent> value = source.gh(name, ok);
        return ok && target.amm(name, value, false);
    }
    case MEMBER_TYPE_HINTENT_LIST: {
        const QList<QSharedPointer<CHIntent>> value = source.ghl(name, ok);
        return ok && target.amm(name, value, false);
    }
    }
    return false;
}
