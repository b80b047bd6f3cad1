// The offline log upload: the gathered log archive goes into the management
// processor's BLOB store as a chunk count and numbered chunks, one run of the
// external REST tool per BLOB write, so that an outside client can read the
// logs there.
#include "crisinterface.h"

#include "constants.h"
#include "crisadapter.h"
#include "global.h"
#include "logmacro.h"
#include "restconstants.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace {

const qint64 kChunkSize = 15360;

CRISInterface::LogGatherer g_logGatherer = nullptr;
CRISInterface::EditionTest g_isDebranded = nullptr;

// /tmp is anyone's: whatever stands at the name, a planted link included, is
// removed, and the file is made anew, never through a link.
bool writeChunkCountFile(int count)
{
    return CGlobal::writeFreshFile(LOG_CHUNK_COUNT_FILE, QByteArray::number(count));
}

QString chunkCountFilePath()
{
    return QFileInfo(LOG_CHUNK_COUNT_FILE).absoluteFilePath();
}

// Chunk INDEX of the archive, made anew as the chunk file; an empty chunk
// past the archive's end.
bool writeChunkFile(QFile& archive, int index, const QString& chunkFile)
{
    QByteArray bytes;
    if (archive.seek(index * kChunkSize))
        bytes = archive.read(kChunkSize);
    if (bytes.isEmpty())
        KRT_LOG_INFO(QStringLiteral("Reading from original file failed"));
    else
        KRT_LOG_INFO(QStringLiteral("Read %1 bytes from original file").arg(bytes.size()));
    if (!CGlobal::writeFreshFile(chunkFile, bytes)) {
        KRT_LOG_ERROR(QStringLiteral("Unable to create the chunk file %1").arg(chunkFile));
        return false;
    }
    return true;
}

} // namespace

void CRISInterface::setLogGathering(LogGatherer gatherer, EditionTest isDebranded)
{
    g_logGatherer = gatherer;
    g_isDebranded = isDebranded;
}

bool CRISInterface::writeLogBlob(const QString& key, const QString& path)
{
    // One argument each: the staging path may hold a blank.
    const QStringList arguments{BLOB_ARG_WRITE,     BLOB_ARG_KEY,  key, BLOB_ARG_NAMESPACE,
                                LOG_BLOB_NAMESPACE, BLOB_ARG_FILE, path};
    QByteArray output;
    // Only the tool's success means stored: its reported failure (31) and a
    // refusal (99) left nothing behind.
    return m_adapter->runZKREST(REST_ZKGOOEY, arguments, output, true) == RC_SUCCESS;
}

RetCode CRISInterface::gatherOfflineLogs(QString stagingDirectory, QString operation)
{
    KRT_LOG_INFO(QStringLiteral("Started Generation of Gatherlogs for Offline : gatherOfflineLogs()\n"));
    QString archive;
    const bool debranded = g_isDebranded != nullptr && g_isDebranded(stagingDirectory);
    if (g_logGatherer == nullptr
        || !g_logGatherer(operation, false, false, stagingDirectory, archive, true, debranded)) {
        KRT_LOG_ERROR(QStringLiteral("Unable to gatherlogs"));
        return RC_FAILURE;
    }

    const qint32 size = static_cast<qint32>(QFileInfo(archive).size());
    if (size == 0) {
        KRT_LOG_ERROR(
            QStringLiteral("The gatherlogs were not correctly zipped. There will not be any logs in the blob."));
        CGlobal::deleteFile(archive);
        return RC_LOGS_NOT_PACKED;
    }
    // An archive of whole chunks gets an empty last one.
    const int count = static_cast<int>(size / kChunkSize + 1);
    KRT_LOG_INFO(QStringLiteral("The Number of chunks to be written is %1").arg(count));
    if (!writeChunkCountFile(count)) {
        KRT_LOG_ERROR(QStringLiteral("Unable to create %1 file. There will not be any logs in the blob.")
                          .arg(LOG_CHUNK_COUNT_FILE));
        CGlobal::deleteFile(archive);
        return RC_LOGS_CHUNK_COUNT_WRITE_FAILED;
    }
    if (!writeLogBlob(LOG_BLOB_CHUNK_COUNT_KEY, chunkCountFilePath())) {
        // The archive and the count file stay for a later look.
        revertBlobWrite();
        return RC_FAILURE;
    }
    KRT_LOG_INFO(QStringLiteral("Written the number of chunks %1 to FWU_ZKBXMDETAILLOG_NCHUNKS").arg(count));

    RetCode result = RC_SUCCESS;
    const ChunkSeries series = writeChunks(count, stagingDirectory, archive);
    if (series == ChunkSeries::Stored) {
        KRT_LOG_INFO(QStringLiteral("The Logs have been correctly written onto the blob. Gatherlogs successful."));
    } else {
        KRT_LOG_ERROR(
            QStringLiteral("Writing of gatherlogs to Blob failed. Gatherlogs will not have correct details."));
        result = series == ChunkSeries::ChunkFailed ? RC_LOGS_BLOB_WRITE_FAILED : RC_FAILURE;
    }
    CGlobal::deleteFile(LOG_CHUNK_COUNT_FILE);
    CGlobal::deleteFile(archive);
    return result;
}

RetCode CRISInterface::writeGatherlogsToBlob(int chunkCount, QString stagingDirectory, QString archivePath)
{
    return writeChunks(chunkCount, stagingDirectory, archivePath) == ChunkSeries::Stored ? RC_SUCCESS : RC_FAILURE;
}

CRISInterface::ChunkSeries CRISInterface::writeChunks(int chunkCount, const QString& stagingDirectory,
                                                      const QString& archivePath)
{
    if (chunkCount < 1) {
        KRT_LOG_ERROR(QStringLiteral("Number of chunks is Zero. Gatherlogs will not be written onto the blob"));
        return ChunkSeries::ChunkFailed;
    }
    if (chunkCount == 1) {
        if (writeLogBlob(LOG_BLOB_CHUNK_KEY + QLatin1Char('0'), archivePath))
            return ChunkSeries::Stored;
        KRT_LOG_ERROR(QStringLiteral("The write operation has failed. Reverting changes, Gatherlogs operation failed"));
        revertBlobWrite();
        return ChunkSeries::ChunkFailed;
    }

    QFile archive(archivePath);
    if (!archive.open(QIODevice::ReadOnly)) {
        KRT_LOG_ERROR(QStringLiteral("Unable to open %1 for reading").arg(archivePath));
        // The count is stored already; no chunk will follow it.
        revertBlobWrite();
        return ChunkSeries::ArchiveUnreadable;
    }
    const QString chunkFile = stagingDirectory + QLatin1Char('/') + LOG_CHUNK_FILE;
    for (int index = 0; index < chunkCount; ++index) {
        if (!writeChunkFile(archive, index, chunkFile)
            || !writeLogBlob(LOG_BLOB_CHUNK_KEY + QString::number(index), chunkFile)) {
            KRT_LOG_ERROR(QStringLiteral("The write operation numbered %1 has failed. Reverting changes, Gatherlogs "
                                         "operation failed")
                              .arg(index));
            revertBlobWrite();
            return ChunkSeries::ChunkFailed;
        }
        KRT_LOG_INFO(QStringLiteral("The Write operation numbered %1 is successful to blob").arg(index));
        CGlobal::deleteFile(chunkFile);
    }
    return ChunkSeries::Stored;
}

void CRISInterface::revertBlobWrite()
{
    if (!writeChunkCountFile(0))
        return;
    KRT_LOG_INFO(QStringLiteral("The absolute file path for the chunk size file is %1").arg(chunkCountFilePath()));
    if (writeLogBlob(LOG_BLOB_CHUNK_COUNT_KEY, chunkCountFilePath()))
        KRT_LOG_INFO(QStringLiteral("Successfully reverted the content from Blob data."));
    else
        KRT_LOG_ERROR(
            QStringLiteral("Blob Write Error : Unable to revert changes back. Blob has stale/incorrect data"));
}
