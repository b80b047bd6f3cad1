// The in-process REST client: the access library's Redfish client over the
// local channel, with the provider header, the operation words of the
// adapter, the REST result codes of HTTP statuses, one repeat after a 401,
// component downloads and the security state. One per process; the adapter
// serialises its calls between processes with the REST lock.
#pragma once

#include "redfish.h"

#include <QByteArray>
#include <QString>

class CRedfishLib
{
public:
    // Logs in at once; a failed login is only logged.
    CRedfishLib(QString user, QString password);
    // Logs out: the session ends on the management processor.
    ~CRedfishLib();
    CRedfishLib(const CRedfishLib&) = delete;
    CRedfishLib& operator=(const CRedfishLib&) = delete;

    // The library's code of the server selection or the login.
    int login();
    // 0 for a 2xx reply, 1 otherwise; the reply is kept for the caller.
    int executeGet(QString uri);
    int executeUpdate(QString method, QString uri, QString body);
    int executeDelete(QString uri);
    // 0 when the repository file was written to the destination, else 1.
    int executeDownloadComp(QString name, QString destination);
    // The REST result code of a reply.
    int validateOutput(QString operation, int httpStatus, QByteArray output);
    // One operation by its word ("rawget", "rawpost", "rawpatch", "rawput",
    // "rawdelete", "downloadcomp"): the link is the URI, or the repository
    // file name; the body is the request body, or the destination path.
    int executeRedfishCall(QString operation, QString link, QString body, QByteArray& output);
    // "Production", "High Security" or "FIPS"; 0 when a text is set.
    int getVmwareSecurityState(QString& state);
    // Logs in with them when both are non-empty.
    void setVskCredentials(QString user, QString password);

    // The library's code of the latest login attempt with credentials or
    // server selection; RF_GENERAL_FAILURE before the first one.
    int lastLoginResult() const { return m_lastLoginResult; }

    // While set, a GET answered 404 is logged as information, not as an
    // error: the caller reads a page that may well be absent.
    void setAbsenceExpected(bool expected) { m_absenceExpected = expected; }

private:
    int runCall(const QString& operation, const QString& link, const QString& body, QByteArray& output, bool repeat);
    int dispatch(const QString& operation, const QString& link, const QString& body, bool& download);
    int loginAgainAfterUnauthorized(const QString& operation, const QString& link, const QString& body,
                                    QByteArray& output, bool repeat);
    // An update's body is logged with the credentials of its URIs hidden;
    // an expected absence is logged as information.
    void logTransactionFailure(int code, const char* format, const QString* body, bool expected = false);
    bool answeredNotFound();

    redfish::Client m_client;
    redfish::Response m_reply;
    zksrv::HttpHeaders m_providerHeaders;
    QString m_userName;
    QString m_password;
    int m_lastLoginResult;
    bool m_absenceExpected = false;
};
