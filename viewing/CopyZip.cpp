/*
 * Packs one file into a new zip archive with libzip. The file is added under its bare name and set
 * to Deflate, and nothing is written until zip_close, which is also when progress is reported.
 * Every failure goes through fail, which records the message and deletes zipPath.
 */
#include "viewing/CopyZip.h"

#include <zip.h>

#include <unistd.h>

namespace kestova {

namespace {

// libzip reports done from 0.0 to 1.0, so 0.5 becomes 50.
void ZipProgress(zip_t*, double done, void* progress)
{
    (*static_cast<const std::function<void(int)>*>(progress))(static_cast<int>(done * 100.0));
}

} // namespace

bool ZipSingleFile(const std::string& file, const std::string& zipPath, std::string* error,
                   const std::function<void(int percent)>& progress)
{
    auto fail = [&](const std::string& what) {
        if (error)
            *error = what;
        ::unlink(zipPath.c_str());
        return false;
    };
    ::unlink(zipPath.c_str());
    int code = 0;
    zip_t* archive = zip_open(zipPath.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive)
        return fail("cannot create " + zipPath);
    zip_source_t* source = zip_source_file(archive, file.c_str(), 0, -1);
    if (!source) {
        zip_discard(archive);
        return fail("cannot read " + file);
    }
    // With no slash, rfind gives npos and npos plus 1 wraps to 0, so the whole name is used.
    const std::string name = file.substr(file.rfind('/') + 1);
    const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_GUESS);
    if (index < 0) {
        // A source that was not added still belongs to the caller and must be freed here.
        zip_source_free(source);
        zip_discard(archive);
        return fail("cannot add " + name);
    }
    if (zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0) != 0) {
        zip_discard(archive);
        return fail("cannot deflate " + name);
    }
    if (progress)
        zip_register_progress_callback_with_state(archive, 0.01, ZipProgress, nullptr,
                                                  const_cast<std::function<void(int)>*>(&progress));
    if (zip_close(archive) != 0) {
        // The message is copied before zip_discard frees the archive that holds it.
        const std::string why = zip_strerror(archive);
        zip_discard(archive);
        return fail(why);
    }
    return true;
}

} // namespace kestova
