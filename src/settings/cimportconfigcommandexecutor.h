// CImportConfigCommandExecutor: the IMPORTCONFIG command and the restore of
// the settings backups. It reads a settings file whole (or, for a restore
// given a fallback file, entry by entry), hands its records to the set
// executor and, when everything is restored or a self-update runs, puts back
// the system inventory that the export left in the staging folder.
#pragma once

#include "ccommandexecutor.h"
#include "cimportconfigreader.h"

class CImportConfigCommandExecutor : public CCommandExecutor
{
public:
    CImportConfigCommandExecutor(bool service, bool silence, CRISInterface& risInterface,
                                 QList<QSharedPointer<CHIntent>> parameters, QSharedPointer<CCommandExecutor> set,
                                 bool importEverything, bool offlineEnvironment);
    ~CImportConfigCommandExecutor() override;

    // 0, 1 (refused, the file missing or faulty) or the set executor's result.
    int execute() override;
    bool isCommandAllowed() override;

    bool readConfigFileContents(QString path, QList<QSharedPointer<CHIntent>>& records);
    bool isConfigParameterNameValid(QString name, int& id);
    // VALUE comes back as the value rules leave it.
    bool isConfigParameterValueValid(int id, QString& value);
    // Fills INVENTORY from the exported file in the staging folder: 0 or 1.
    int importSystemInventoryNS(CHIntent& inventory);

private:
    QString filePath() const;
    bool fallbackFile(QString& file) const;
    int importSettings(const QString& path);
    int importEachEntry(const QString& path, const QString& fallback);
    void importSystemInventory();

    CRISInterface& m_risInterface;
    QList<QSharedPointer<CHIntent>> m_parameters;
    QSharedPointer<CCommandExecutor> mp_set;
    bool m_importEverything;
    bool m_offlineEnvironment;
    CImportConfigReader m_reader;
};
