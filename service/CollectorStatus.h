#pragma once
// The collector's status for outside monitors: four fixed-width text values,
// published in one INI-format file whenever they change.
//
//   StateSince      14  "yyyymmdd" + "hhnnss" of the last publication
//   MultiStatus     32  character n: source n "0" not applied, "1" opening,
//                       "2" connected, "3" disconnected
//   ReportReceived 256  group n (characters 8n-7..8n): reports from source n
//                       since it connected, eight digits, 1..99999999
//   ExchangeName   576  field n (18 characters, blank-padded): exchange name n

#include "core/IniFile.h"
#include "core/Tables.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace kestova {

// The four published values; every change and every read holds one lock, so
// a save never sees a value half replaced.
class TParameters {
public:
    static constexpr int SourceCount = 32;
    static constexpr std::size_t CountDigits = 8;
    static constexpr std::size_t NameWidth = 18;
    static constexpr uint32_t MaxReceivedCount = 99999999;

    // The value of a published property; false when there is none of that name.
    bool GetProperty(const std::string& name, std::string& value) const;
    bool SetProperty(const std::string& name, const std::string& value);

    std::string StateSince() const;
    std::string MultiStatus() const;
    std::string ReportReceived() const;
    std::string ExchangeName() const;

    // The start values: every source "0", every count "00000000", the names.
    void ResetSources(const ExchangeNameList& names);
    // Every source's status character (the stop writes "0" for all).
    void SetAllSourceStates(char state);
    // Character n (1..32) of MultiStatus; marks the status changed.
    void SetSourceState(int n, char state);
    // Group n (1..32) of ReportReceived; marks the status changed.
    void SetReceivedCount(int n, uint32_t count);
    // Names 1..32, each padded with blanks or cut to 18 characters.
    void SetExchangeNames(const ExchangeNameList& names);
    // StateSince := now.
    void Stamp();

    // RegistryStatusChanged: set by the source changes, cleared by taking it.
    bool TakeChanged();
    // Sets it again: what was taken could not be published.
    void MarkChanged();
    bool Changed() const;

    // MultiStatus, ReportReceived and ExchangeName in one text, to tell
    // whether a publication would show monitors anything new.
    std::string StatusValues() const;
    void SetPublished(std::string statusValues);
    bool SameAsPublished() const;

private:
    std::string* Field(const std::string& name);
    const std::string* Field(const std::string& name) const;

    mutable std::mutex lock_;
    std::string stateSince_;
    std::string multiStatus_;
    std::string reportReceived_;
    std::string exchangeName_;
    bool changed_ = false;
    std::string published_;
};

enum class TParamLocation { Global, User };

// One persisted value: the property it comes from, the key it is stored
// under, the value a missing key gives, and its section ("" = "General").
struct TApplValue {
    std::string PropertyName;
    std::string KeyName;
    std::string Default;
    std::string Section;
};

// Saves and loads the listed properties of a TParameters object to an INI
// file named "Global.ini" (Location Global) or after the user (User) in
// InifileDirectory. The file is readable by everyone: monitors run as other
// users.
class TApplParams {
public:
    bool LoadOnCreate = true;
    bool SaveOnExit = true;
    TParamLocation Location = TParamLocation::User;
    std::string InifileDirectory;  // "" = the program's folder
    std::vector<TApplValue> Values;

    // The collector's set-up: Global, the four values, the given folder.
    static TApplParams ForCollector(const std::string& statusDir);

    std::string FileName() const;
    // Writes every item in order; false when any write failed (the rest are
    // still tried).
    bool Save(const TParameters& values);
    void Load(TParameters& values);

private:
    TIniFile ini_;
};

} // namespace kestova
