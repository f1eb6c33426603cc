#include "service/CollectorTables.h"

#include "core/store/Housekeeping.h"
#include "platform/Paths.h"

namespace kestova {

void CollectorStoreTables::InitStoreBuffers()
{
    tables_ = std::make_unique<ClassificationTables>();
}

void CollectorStoreTables::ResetRetention()
{
    for (int g = 0; g < GroupCount; ++g)
        tables_->DeleteMonths[static_cast<std::size_t>(g)] = DefaultRetentionMonths;
}

void CollectorStoreTables::LoadRrnTable(const std::string& dataDir)
{
    tables_->ReadRrnLstFromFile(dataDir);
}

void CollectorStoreTables::ResetExchangesAndFilters()
{
    tables_->SetSystemDefaults();
}

void CollectorStoreTables::LoadExchangesAndFilters(const std::string& dataDir)
{
    tables_->ReadSettings(dataDir, 0);
}

bool CollectorStoreTables::CleanupOldDays(const std::string& dataDir, const std::function<bool()>& pause)
{
    // The viewer may have lengthened a retention time since the start: the
    // walk goes by the table as it stands, or would delete what it now keeps.
    if (FindPathNoCase(dataDir, "Kestova.Fil")) {
        auto current = std::make_unique<ClassificationTables>();
        current->DeleteMonths.fill(DefaultRetentionMonths);
        current->ReadSettings(dataDir, 0);
        if (current->FilterFileUnread())
            return true;
        tables_->DeleteMonths = current->DeleteMonths;
    } else if (tables_->FilterFileUnread()) {
        // Without its table the walk cannot tell what the operator keeps.
        return true;
    }
    RetentionRules rules;
    const std::array<uint8_t, 61> months = tables_->DeleteMonths;
    // A file of a group the table does not cover is kept for the default time.
    rules.MonthsFor = [months](int group) { return RetentionMonths(months, group); };
    rules.DayFileExtensions = {"pop", "IDX", "IDM"};
    rules.StatisticsLetters = "HT";
    rules.AfterListing = pause;
    return RunRetention(dataDir, tables_->ExchangeNames, rules);
}

void CollectorStoreTables::ShutdownStore(std::unique_ptr<CollectorRunState>& run)
{
    if (!tables_)
        return;
    tables_.reset();
    run.reset();
}

} // namespace kestova
