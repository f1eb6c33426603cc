#include "platform/FolderPath.h"

#include "platform/ErrorLog.h"
#include "platform/MessageBox.h"

#include <cerrno>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestova {

namespace {

bool RunAsRoot()
{
    static const bool root = ::geteuid() == 0;
    return root;
}

// An entry a run as root has just made at path (fd, when given, is it open)
// goes to the owner of the folder that holds it. Nothing for an entry that is
// not root's or in a folder of root's.
void GiveToFolderOwner(const std::string& path, int fd = -1)
{
    if (!RunAsRoot())
        return;
    std::string parent = path;
    while (parent.size() > 1 && parent.back() == '/')
        parent.pop_back();
    const std::size_t slash = parent.rfind('/');
    parent = slash == std::string::npos ? "." : slash == 0 ? "/" : parent.substr(0, slash);
    struct stat folder {};
    struct stat made {};
    if (::stat(parent.c_str(), &folder) != 0 || folder.st_uid == 0)
        return;
    if ((fd >= 0 ? ::fstat(fd, &made) : ::lstat(path.c_str(), &made)) != 0 || made.st_uid != 0)
        return;
    // Failing leaves it root's, as before.
    if (fd >= 0)
        (void)::fchown(fd, folder.st_uid, folder.st_gid);
    else
        (void)::lchown(path.c_str(), folder.st_uid, folder.st_gid);
}

// 0 when folder exists or was made, else the errno.
int MakeLevel(const std::string& folder)
{
    if (FolderPathExists(folder))
        return 0;
    if (::mkdir(folder.c_str(), 0777) == 0) {
        GiveToFolderOwner(folder);
        return 0;
    }
    const int error = errno;
    // Another thread or program may have made it meanwhile.
    if (error == EEXIST && FolderPathExists(folder))
        return 0;
    return error;
}

} // namespace

int OpenGivenToFolderOwner(const std::string& path, int flags, mode_t mode)
{
    if (RunAsRoot() && (flags & O_CREAT)) {
        // O_EXCL tells a file made now from one already there, and follows
        // no link.
        const int fd = ::open(path.c_str(), flags | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            GiveToFolderOwner(path, fd);
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    return ::open(path.c_str(), flags | O_CLOEXEC, mode);
}

bool FolderPathExists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void CreateKestovaPath(const std::string& path, MessageBoxService* messages)
{
    try {
        std::string whole = path;
        if (!whole.empty() && whole.back() == '/')
            whole.pop_back();
        if (whole.size() < 2)
            throw std::runtime_error("folder path too short");

        int lastError = 0;
        auto fail = [&](int error, const std::string& message) {
            lastError = error;
            if (messages)
                messages->Show(MsgKind::Error, "Error", message, MsgButtons::Ok);
        };
        // Every "/" after a name ends one intermediate level; the leading "/"
        // of an absolute path and doubled separators end none.
        for (size_t i = 1; i < whole.size(); ++i) {
            if (whole[i] != '/' || whole[i - 1] == '/')
                continue;
            const std::string level = whole.substr(0, i);
            if (const int error = MakeLevel(level))
                fail(error, "Error creating directory!(001) " + level);
        }
        if (const int error = MakeLevel(whole))
            fail(error, "Error creating directory!(002) " + whole);
        LastIoResult = static_cast<int16_t>(lastError);
    } catch (...) {
        RecordExceptionUnspaced("CreateKestovaPath", std::current_exception());
    }
}

} // namespace kestova
