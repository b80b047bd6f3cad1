#include "global.h"
#include "logmacro.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool writeAll(int fd, const QByteArray& content)
{
    const char* data = content.constData();
    qint64 left = content.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        left -= written;
    }
    return true;
}

} // namespace

bool CGlobal::writeSecretFile(const QString& path, const QByteArray& content)
{
    const QByteArray name = QFile::encodeName(path);
    // A link at the name (planted after a caller's check) is refused, never followed.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        KRT_LOG_ERROR(QString("Unable to create the file %1").arg(path));
        return false;
    }
    // An existing file keeps its old mode through O_CREAT; narrow it first.
    bool ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 && writeAll(fd, content);
    if (::close(fd) != 0)
        ok = false;
    if (!ok)
        KRT_LOG_ERROR(QString("Unable to write the file %1").arg(path));
    return ok;
}
