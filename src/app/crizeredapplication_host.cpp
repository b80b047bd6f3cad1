// Host and management-processor details: the framed details record, the
// server generation from SMBIOS and the management processor's generation
// from the PCI listing.
#include "crizeredapplication.h"

#include "appconstants.h"
#include "global.h"
#include "logmacro.h"

#include <QDir>
#include <QRegularExpression>

namespace {

const int ROW_WIDTH = 100;
const int DMIDECODE_WAIT_MS = 300000;
const int LAST_OLD_GENERATION = 9;

QString rule()
{
    return QString(ROW_WIDTH, QLatin1Char('-'));
}

// One row of the block: the text padded to the frame; a longer text is
// kept whole.
QString row(const QString& label, const QString& value)
{
    return QStringLiteral("|          %1: %2").arg(label, value).leftJustified(ROW_WIDTH - 1, QLatin1Char(' '))
           + QLatin1Char('|');
}

// The first capture of PATTERN in TEXT; false when it does not match.
bool firstCapture(const QString& pattern, const QString& text, QString& capture)
{
    const QRegularExpressionMatch match = QRegularExpression(pattern).match(text);
    if (!match.hasMatch())
        return false;
    capture = match.captured(1);
    return true;
}

} // namespace

void CRIZEREDApplication::logOSDetailsAndVskDetails()
{
    QString rows;
    int type = 0;
    float version = 0;
    if (m_adapter.getVskFirmwareVersion(type, version) == RC_SUCCESS) {
        rows += row(QStringLiteral("VSK Type"), QStringLiteral("Vsk%1").arg(type));
        rows += row(QStringLiteral("Firmware Version"), QString::number(version, 'f', 2));
    }
    QString name;
    QString osVersion;
    if (CGlobal::getOSDetails(name, osVersion)) {
        rows += row(QStringLiteral("OS Name"), name);
        rows += row(QStringLiteral("OS Version"), osVersion);
    }
    if (rows.isEmpty())
        return;
    const QString block = QStringLiteral("OS and Vsk details:\n") + rule() + QLatin1Char('\n') + rows + rule();
    KRT_LOG(INFO, block, CLogger::CATEGORY_SERVICE);
}

int CRIZEREDApplication::getSystemGeneration(QString& generation)
{
    QByteArray output;
    if (!CGlobal::runProcess(QDir::currentPath(), DMIDECODE_PROGRAM, {QStringLiteral("-t"), QStringLiteral("1")},
                             output, DMIDECODE_WAIT_MS))
        return 1;
    const int end = output.indexOf('\0');
    const QString text = QString::fromUtf8(end < 0 ? output : output.left(end));
    QString product;
    QString found;
    if (!firstCapture(REGEX_PRODUCT_NAME, text, product) || !firstCapture(REGEX_SYSTEM_GENERATION, product, found))
        return 1;
    generation = found;
    return 0;
}

bool CRIZEREDApplication::isLyn10orHigher()
{
    QString generation;
    if (getSystemGeneration(generation) != 0)
        return true;
    // A number that does not read counts as 0.
    const int number = generation.remove(QStringLiteral("Lyn"), Qt::CaseInsensitive).trimmed().toInt(nullptr, 10);
    return number > LAST_OLD_GENERATION;
}

// The pipeline is fixed text: nothing from outside goes into it.
bool CRIZEREDApplication::isSystemIsVsk5()
{
    const QString command = QStringLiteral("%1 -p | grep -q \"%2.*%3.*%4.*%5\" >/dev/null 2>&1")
                                .arg(LSPCI_PROGRAM, VSK5_PCI_VENDOR_ID, VSK5_PCI_DEVICE_ID,
                                     VSK5_PCI_SUBSYSTEM_VENDOR_ID, VSK5_PCI_SUBSYSTEM_ID);
    return CGlobal::executeSystemCommand(command, false) == 0;
}
