// CImportConfigFromQLBCommandExecutor: the IMPORTCONFIGFROMQLB command. During
// a self-update that is installing, it attaches the baseline that UriBaseline
// names, reads the tool's settings file among its packages, applies the user
// settings in it through the set executor and detaches the baseline again.
#pragma once

#include "ccommandexecutor.h"
#include "cimportconfigreader.h"

class CRISAdapter;

class CImportConfigFromQLBCommandExecutor : public CCommandExecutor
{
public:
    CImportConfigFromQLBCommandExecutor(bool service, bool silence, CRISAdapter& adapter, CRISInterface& risInterface,
                                        QList<QSharedPointer<CHIntent>> parameters,
                                        QSharedPointer<CCommandExecutor> set);
    ~CImportConfigFromQLBCommandExecutor() override;

    // 1 refused; the mount's result when it fails; else the set executor's
    // result, or 0 when no settings file was found or it was faulty.
    int execute() override;
    bool isCommandAllowed() override;

    bool readConfigFileContents(QString path, QList<QSharedPointer<CHIntent>>& records);
    bool isConfigParameterNameValid(QString name, int& id);
    // The value rules always show their refusal on the console.
    bool isConfigParameterValueValid(int id, QString& value);

    // The settings file under the mounted baseline, or empty when no
    // settings folder is there.
    static QString settingsFileOf(const QString& mountPoint);

private:
    int applySettingsFile(const QString& path);
    void tellFailure(const QString& text);

    CRISInterface& m_risInterface;
    CRISAdapter& m_adapter;
    QList<QSharedPointer<CHIntent>> m_parameters;
    QSharedPointer<CCommandExecutor> mp_set;
    CImportConfigReader m_reader;
};
