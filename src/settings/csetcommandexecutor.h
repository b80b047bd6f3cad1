// CSetCommandExecutor: the SET command, and the engine under the import
// commands. It refuses what the request state, mode or requestor forbids,
// applies the other settings to local copies of the root and Settings
// records, prints what the setters said, puts Settings and then the root
// back whole, registers or deregisters the service after a mode change, and
// after a fully successful run writes the settings backup.
#pragma once

#include "ccommandexecutor.h"

struct SettingRow;

class CSetCommandExecutor : public CCommandExecutor
{
public:
    struct Options
    {
        // Run after a change of the mode to an automatic one.
        QSharedPointer<CCommandExecutor> registerCommand;
        // Run after a change of the mode to on-demand.
        QSharedPointer<CCommandExecutor> deregisterCommand;
        // Writes the settings backup after a fully successful run.
        QSharedPointer<CCommandExecutor> backupCommand;
        QString programPath;
        // The engine under an import command, which keeps its own rules.
        bool import = false;
    };

    CSetCommandExecutor(bool service, bool silence, CRISInterface& risInterface,
                        QList<QSharedPointer<CHIntent>> parameters, const Options& options);
    ~CSetCommandExecutor() override;

    int execute() override;
    void setParameterList(QList<QSharedPointer<CHIntent>> parameters) override;

    // The refusal rules of one setting (printing their own message).
    bool isCommandAllowed(int id, QString value);
    bool isModeChangeAllowed(QString newMode);
    // True unless a BASELINEURI value is neither "None" nor an http(s) ISO.
    bool isArgumentsValueValid(int id, QString value);

    // ---- Setters: each edits the local record and appends its user text;
    // true when the record changed.
    bool setPollingInterval(int value, CHIntent& root, QString& messages);
    bool setMode(QString value, CHIntent& root, QString& messages, bool& registerRequest, bool& deregisterRequest);
    bool setStagingDirectory(QString oldDirectory, QString newDirectory, CHIntent& root, QString& messages,
                             bool& changed);
    bool setInstallationOptions(QString value, CHIntent& settings, QString& messages);
    bool setOptionalComponents(QString value, CHIntent& settings, QString& messages);
    bool setIgnoreWarnings(QString value, CHIntent& settings, QString& messages);
    bool setSaveLogs(QString value, CHIntent& settings, QString& messages);
    bool setTpmByPassFlag(QString value, CHIntent& settings, QString& messages);
    // Only the given item: a non-empty text, a delay of 0 or more.
    bool setRebootOptions(QString action, QString message, int delay, CHIntent& settings, QString& messages);
    bool setUriBaseline(QString value, CHIntent& settings, QString& messages, bool& baselineChanged,
                        bool forQueuedUpdates);
    bool setStageRetryCount(int value, CHIntent& settings, QString& messages);
    bool setRebootAllowed(QString value, CHIntent& settings, QString& messages);
    bool setEnableVskQueuedUpdates(QString value, CHIntent& settings, QString& messages);
    bool setOperationRequestor(QString value, CHIntent& root);
    bool setIsSelfUpdate(QString value, CHIntent& root);
    bool setSelfUpdateStatus(QString value, CHIntent& root);
    bool setKRTCompName(QString value, CHIntent& root);
    bool setZKBXMPID(QString value, CHIntent& root);
    bool setAutoVerify(QString value, CHIntent& root);
    bool setRequestStatus(QString value, CHIntent& settings);
    bool setBaselineVersion(QString value, CHIntent& settings);
    bool setInstallStageOccuredMode(QString value, CHIntent& settings);
    bool setDirectDeploy(QString value, CHIntent& settings);

private:
    struct Run;
    void applyParameter(const QSharedPointer<CHIntent>& parameter, Run& run);
    void applySetting(const SettingRow& row, const QString& value, Run& run);
    void putSettings(Run& run);
    void putRoot(Run& run);
    void finishBaselineChange();
    bool removePreviousStagingDirectory(const QString& previous);
    void refreshSharedMembers(CHIntent& settings, const Run& run);
    bool setFlag(const QString& value, const QString& member, const QString& label, CHIntent& settings,
                 QString& messages);
    // WORDS: member and word; TAKESALL: "ALL" sets every member.
    bool setListOptions(const QString& value, const QString& record, const QList<QPair<QString, QString>>& words,
                        bool takesAll, const QString& label, const QString& stagedHint, const QString& laterHint,
                        CHIntent& settings, QString& messages);
    QString checkedStagingDirectory(const QString& oldDirectory, const QString& newDirectory);
    bool adoptCurrentStagingDirectory(const QString& current, QString& messages);
    bool printRefusal(const QString& message);

    CRISInterface& m_risInterface;
    QList<QSharedPointer<CHIntent>> m_parameters;
    QSharedPointer<CCommandExecutor> mp_register;
    QSharedPointer<CCommandExecutor> mp_deregister;
    QSharedPointer<CCommandExecutor> mp_backup;
    QString m_programPath;
    bool m_import;
    bool m_selfUpdate;
};
