#include "service/CollectorSettings.h"

#include "core/SettingsKeyIo.h"
#include "platform/Paths.h"
#include "platform/ProtectedText.h"

#include <sys/stat.h>
#include <unistd.h>
#include <type_traits>

namespace kestova {

namespace {

using inikeys::Reader;
using inikeys::Writer;

const char* const kParityWords = "NONE|ODD|EVEN";

// In the order they are written; "InCharUseHeap" is only read.
template <class Io>
void PreferenceKeys(Io& io, CollectorSettings& v)
{
    io.Flag("Compress", v.Compress, false);
    io.Flag("ZippedReports", v.ZippedReports, true);
    io.Flag("RepmonActive", v.RepmonActive, false);
    if constexpr (std::is_same_v<Io, Reader>)
        io.Flag("InCharUseHeap", v.InCharUseHeap, false);
    io.Flag("AllowExternal", v.AllowExternal, false);
    io.Text("DeFragTime", v.DeFragTime, "0405", 4);
    io.Flag("DeFragOn", v.DeFragOn, false);
    io.Flag("ServerActive", v.ServerActive, true);
    io.Text("ServerPort", v.ServerPort, "5757", 6);
    io.Folder("DataDir", v.DataDir, DefaultCollectorDataDir);
    io.Text("LocalDrives", v.LocalDrives, "CDE", 20);
}

template <class Io>
void MultiPortKeys(Io& io, CollectorSettings& v)
{
    io.Flag("AllowAckn", v.AllowAckn, true);
    io.Int16("ZMP_Process", v.ZMP_Process, 0);
    inikeys::ZmpLoginKeys(io, v.ZmpLogin);
    inikeys::SourceKeys(io, v.MultiPortSources);
}

// An empty or relative folder would lie wherever the daemon happens to run
// (the root folder, as a system service): an empty one counts as missing, a
// relative one lies beside the settings file that names it.
void NormaliseFolder(std::string& folder, const char* missing, const std::string& settingsFile)
{
    if (folder.empty())
        folder = missing;
    const std::size_t slash = settingsFile.rfind('/');
    if (folder.front() != '/' && slash != std::string::npos)
        folder = settingsFile.substr(0, slash + 1) + folder;
    folder = IncludeTrailingSlash(folder);
}

// Secrets are protected with the key of the user who writes them. Root's
// foreground run on a file that another account reads too (the service's
// user) would leave that account a password it cannot read: such a run
// keeps the secrets as the file holds them.
bool RootOnSharedFile(const std::string& path)
{
    if (::geteuid() != 0)
        return false;
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && (st.st_uid != 0 || (st.st_mode & 0044) != 0);
}

} // namespace

void CollectorSettingsFile::UseFileIn(const std::string& programDir)
{
    const std::string folder = IncludeTrailingSlash(programDir);
    SettingsIni.SetFileName(FindPathNoCase(folder, FileName).value_or(folder + FileName));
}

void CollectorSettingsFile::ReadPreferences(const std::string& programDir)
{
    if (SettingsIni.GetFileName().empty())
        UseFileIn(programDir);
    ReadPreferences();
}

void CollectorSettingsFile::ReadPreferences()
{
    Reader r(SettingsIni, "Preferences");
    PreferenceKeys(r, values_);
    const std::string named = values_.DataDir;
    NormaliseFolder(values_.DataDir, DefaultCollectorDataDir, SettingsIni.GetFileName());
    // Written back as named: resolved, a moved or copied file would name
    // the folder beside its old place.
    relativeDataDir_ = !named.empty() && named.front() != '/' ? IncludeTrailingSlash(named) : std::string();
    resolvedDataDir_ = values_.DataDir;
}

// The installed service may read a settings file it does not own: a rewrite
// (by an administrator's foreground run, say) keeps the readers the file had.
// The password in it is protected either way.
void CollectorSettingsFile::KeepReaders()
{
    struct stat st {};
    mode_t mode = 0600;
    if (::stat(SettingsIni.GetFileName().c_str(), &st) == 0)
        mode |= st.st_mode & 0044;
    SettingsIni.SetFileMode(mode);
}

bool CollectorSettingsFile::WritePreferences()
{
    KeepReaders();
    NormaliseFolder(values_.DataDir, DefaultCollectorDataDir, SettingsIni.GetFileName());
    CollectorSettings written = values_;
    if (!relativeDataDir_.empty() && written.DataDir == resolvedDataDir_)
        written.DataDir = relativeDataDir_;
    Writer w(SettingsIni, "Preferences");
    PreferenceKeys(w, written);
    return w.Ok();
}

void CollectorSettingsFile::LoadSettings(const std::string& programDir)
{
    UseFileIn(programDir);
    CollectorSettings& v = values_;
    {
        Reader r(SettingsIni, "System");
        r.Text("Load1", v.Load1, "", 60);
        r.Text("Load2", v.Load2, "", 60);
    }
    {
        Reader r(SettingsIni, "Port");
        r.Text("ComPort1", v.ComPort1, "COM4");
        r.Int32("BaudRate1", v.BaudRate1, 9600);
        r.Word("Parity1", kParityWords, v.Parity1, 2);
        r.Byte("DataBits1", v.DataBits1, 7);
        r.Byte("StopBits1", v.StopBits1, 1);
        r.Text("IPAddress", v.IPAddress);
        r.Text("IpPort", v.IpPort, "telnet");
        r.Int16("ModemPort", v.ModemPort, 0);
    }
    {
        Reader r(SettingsIni, "Flow control");
        r.Text("HWFlowCtl1", v.HWFlowCtl1, "CTS/RTS");
        r.Flag("ReceiveSwFlowCtl1", v.ReceiveSwFlowCtl1, false);
        r.Flag("TransmitSwFlowCtl1", v.TransmitSwFlowCtl1, false);
        r.Byte("XonChar1", v.XonChar1, 17);
        r.Byte("XoffChar1", v.XoffChar1, 19);
    }
    ReadPreferences();
    ReadMultiPortSection();
    {
        Reader r(SettingsIni, "Status");
        r.Folder("StatusDir", v.StatusDir, DefaultCollectorStatusDir);
        NormaliseFolder(v.StatusDir, DefaultCollectorStatusDir, SettingsIni.GetFileName());
    }
}

int CollectorSettingsFile::ReadError() const
{
    // Also a read of the load that failed part way and gave its default.
    return SettingsIni.ReadError();
}

std::vector<std::string> CollectorSettingsFile::UnreadableSecrets()
{
    std::vector<std::string> keys;
    SettingsIni.SetSection("MultiPort");
    for (const char* key : {"ZmpPassword", "ZmpMonitorPassword"}) {
        bool ok = true;
        UnprotectSecret(SettingsIni.ReadString(key, ""), &ok);
        if (!ok)
            keys.emplace_back(key);
    }
    return keys;
}

void CollectorSettingsFile::ReadMultiPortSection()
{
    Reader r(SettingsIni, "MultiPort");
    MultiPortKeys(r, values_);
}

bool CollectorSettingsFile::WriteMultiPortSection()
{
    KeepReaders();
    Writer w(SettingsIni, "MultiPort");
    if (RootOnSharedFile(SettingsIni.GetFileName()))
        w.KeepStoredSecrets();
    MultiPortKeys(w, values_);
    return w.Ok();
}

} // namespace kestova
