/*
 * Packs the found samples of a set into one zip. All samples are read into memory first, the zip
 * is written to the stage folder and read back against those bytes, and only then is it moved to
 * the new samples folder. A failure at one step ends the run there, so a zip that did not read
 * back right is not moved.
 */
#include "sets/sample_zips.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "base/regular_file.h"
#include "folders/io_error.h"
#include "folders/own_folder.h"
#include "folders/staging.h"
#include "zip/crc32.h"
#include "zip/zip_component.h"
#include "zip/zip_writer.h"

namespace sw {

namespace {

using Bytes = std::vector<unsigned char>;

Result<void> ReadLoose(const std::string& path, Bytes& bytes) {
    Result<RegularFile> file = OpenRegularFileForReading(path);
    if (!file.ok()) {
        return file.failure();
    }
    // The size is the one seen at opening; bytes added to the file after that are not read.
    bytes.resize(static_cast<std::size_t>(file.value().size));
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(file.value().fd.get(), bytes.data() + got, bytes.size() - got);
        // A signal cut the call short before it read a byte, so it is simply tried again.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Zero means the file ended before the expected size; read sets no errno for that, so EIO
        // stands in.
        if (n <= 0) {
            const int err = n < 0 ? errno : EIO;
            return Failure{"Cannot read \"" + path + "\": " + std::strerror(err), err};
        }
        got += static_cast<std::size_t>(n);
    }
    return {};
}

Result<void> ReadEntry(ZipComponent& zips, const SamplePlace& place, Bytes& bytes) {
    const std::string cannot = "Cannot read \"" + place.entry + "\" of \"" + place.path + "\"";
    const Result<bool> opened = zips.Open(place.path);
    if (!opened.ok() || !opened.value()) {
        return Failure{cannot + ": " + (opened.ok() ? "the zip is gone" : opened.error()), EIO};
    }
    for (std::size_t i = 0; i < zips.Entries().size(); ++i) {
        // The name is compared exactly, as place.entry carries the spelling stored in the zip.
        if (zips.Entries()[i].FileName == place.entry) {
            // The largest length stands for the whole entry.
            const ExtractResult read = zips.ExtractLeadingInto(i, UINT64_MAX, bytes);
            return read.ok() ? Result<void>{} : Failure{cannot + ": " + read.cause, EIO};
        }
    }
    return Failure{cannot + ": the zip no longer holds it", EIO};
}

// The zip read back holds exactly `names` in order, each with the CRC-32 and size of its bytes.
Result<void> CheckWritten(ZipComponent& zips, const std::string& path,
                          const std::vector<std::string>& names, const std::vector<Bytes>& data) {
    const Result<bool> opened = zips.Open(path);
    // Equal counts are settled first, so the loop can index the entries by the place in `names`,
    // and an extra or lost entry fails the check.
    const bool listed = opened.ok() && opened.value() && zips.Entries().size() == names.size();
    for (std::size_t i = 0; listed && i < names.size(); ++i) {
        std::uint32_t crc = 0;
        std::uint64_t size = 0;
        const ZipDirEntry& entry = zips.Entries()[i];
        // The order matters: crc and size are compared only once DataCrc has succeeded in filling
        // them.
        if (entry.FileName != names[i] || !zips.DataCrc(i, crc, size).ok() ||
            size != data[i].size() || crc != Crc32(0, data[i].data(), data[i].size())) {
            zips.Close();
            return Failure{"\"" + path + "\" does not read back right: " + names[i], EIO};
        }
    }
    zips.Close();
    return listed ? Result<void>{} : Failure{"\"" + path + "\" does not read back right", EIO};
}

}  // namespace

// Samples in verdict.missing are not looked at, so an incomplete set gives a zip of what was
// found; a caller that wants complete sets only must ask Complete() first.
Result<void> WriteSampleZip(const SampleSet& set, const SampleVerdict& verdict,
                            const SampleZipPlaces& places) {
    ZipComponent zips;
    std::vector<std::string> names;
    // One buffer per sample, at the same index as its name; they are needed again after the write,
    // for CheckWritten.
    std::vector<Bytes> data(verdict.found.size());
    std::vector<ZipWriteEntry> entries;
    for (std::size_t i = 0; i < verdict.found.size(); ++i) {
        const SamplePlace& place = verdict.found[i];
        const Result<void> read =
            place.entry.empty() ? ReadLoose(place.path, data[i]) : ReadEntry(zips, place, data[i]);
        if (!read) {
            return read;
        }
        names.push_back(place.fileName);
        entries.push_back({place.fileName, "", data[i]});
    }
    // Lets go of the last source zip; the same component reads the staged zip back below.
    zips.Close();
    const Result<OwnFolder> stage =
        OwnFolder::Open(places.appDir, places.stageDir, OwnFolder::IfMissing::Create);
    if (!stage.ok()) {
        return stage.failure();
    }
    const std::string zipName = set.name + ".zip";
    const std::string staged = places.stageDir + zipName;
    ZipWriteSettings settings;
    settings.level = places.level;
    ZipWriter writer;
    if (Result<void> written = writer.Write(staged, std::move(entries), settings); !written) {
        return written;
    }
    if (Result<void> checked = CheckWritten(zips, staged, names, data); !checked) {
        ::unlink(staged.c_str());
        return checked;
    }
    // Opened only now, so a failed read, write or check does not create the target folder.
    const Result<OwnFolder> target =
        OwnFolder::Open(places.appDir, places.newSamplesDir, OwnFolder::IfMissing::Create);
    if (!target.ok()) {
        return target.failure();
    }
    // MoveStagedZip reports failure by throwing, while callers of this function expect a Result.
    try {
        MoveStagedZip({stage.value().Fd(), zipName, staged},
                      {target.value().Fd(), zipName, places.newSamplesDir + zipName});
    } catch (const IoError& error) {
        return Failure{error.what(), EIO};
    }
    return {};
}

}  // namespace sw
