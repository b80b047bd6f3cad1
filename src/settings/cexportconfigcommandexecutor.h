// CExportConfigCommandExecutor: writes the settings file (the EXPORTCONFIG
// command and the settings backups). Under the internal condition (a full
// backup, or a user's export during a self-update) the file begins with the
// internal entries and the system inventory is saved beside the staged
// files. It reads the namespaces only.
#pragma once

#include "ccommandexecutor.h"

class CExportConfigCommandExecutor : public CCommandExecutor
{
public:
    struct Options
    {
        // A settings backup made by the system, not a user's export.
        bool backup = false;
        // Always write the internal entries and the inventory.
        bool fullBackup = false;
    };

    // EXPORTCONFIG itself.
    CExportConfigCommandExecutor(bool service, bool silence, CRISInterface& risInterface,
                                 QList<QSharedPointer<CHIntent>> parameters);
    CExportConfigCommandExecutor(bool service, bool silence, CRISInterface& risInterface,
                                 QList<QSharedPointer<CHIntent>> parameters, const Options& options);
    ~CExportConfigCommandExecutor() override;

    // 0 written, 1 the file cannot be created or, for a user's export, an
    // entry of another user stands at its path. A member that cannot be
    // read throws before the file is touched.
    int execute() override;
    bool isCommandAllowed() override;

    // <program folder>/KrtConfiguration_dd-MM-yyyy_hh-mm-ss.dat (local time).
    QString formConfigFileName();
    // The list values; "None" for no word, empty when the record is missing.
    QString formForceOptions();
    QString formOptionalComponents();
    // Appends ACTION, REBOOTMESSAGE and REBOOTDELAY to FILETEXT and their
    // console lines to CONSOLETEXT; nothing when RebootOptions is missing.
    void fillRebootOptions(QString& fileText, QString& consoleText);
    // The system inventory as JSON in the staging directory: 0 or 1.
    int exportSystemInventoryNS();

private:
    QString targetPath() const;
    bool written(const QString& path, QString& text) const;
    QString internalEntries(bool selfUpdate);
    void addEntry(const QString& key, const QString& label, const QString& value, QString& fileText,
                  QString& consoleText);
    QString listValue(const QString& record, const QList<QPair<QString, QString>>& words);

    bool m_backup;
    bool m_fullBackup;
    QList<QSharedPointer<CHIntent>> m_parameters;
};
