#pragma once

// One simulated card: the instrument paths of its model with their current typed values.
// Paths are relative to the card's base (".../card/<name>/"); a path that is empty or ends in '/'
// is a directory and lists its children: "x/" for a sub-directory, "x" for a value.
// Every operation takes the card's lock, so connections may use a card concurrently.
//
// A few "common/" paths react instead of holding a plain value, when the model declares them:
//   common/error_queue/count       the number of queued instrument errors
//   common/error_queue/next_entry  the oldest entry {"error_code": <integer>, "args": [<text>...]},
//                                  removed by the read; {"error_code": 0, "args": []} when empty
//   common/self_test/init          (command) starts the self-test
//   common/self_test/status        2 while the self-test runs, else the stored value
//   common/reset                   (command) restores every path to its seeded value
// and, once a data port is attached (setStreamPort), two paths that are not listed:
//   common/stream/port             the data port's TCP port (integer)
//   common/stream/pxifile          the PCIe device path (string); 404 unless setDevicePath gave one
// The stored seed of a path is its model value, or what seedValue set.
//
// A write of a "sample_rate" or a "range" that the model does not list as supported is refused
// with 400, as any refused value (see checkSupported).
//
// A fan-out path "<dir>/ALL/<rest>" stands for "<rest>" under every child of "<dir>/" that holds
// it. A write goes to every one; a read answers their common value, or, when they differ, status
// 202 without a body and kInconsistentError queued, as a module reports an instrument error.
//
// A write answers, besides the "X-Cache-Invalidate" items its model declares, one item for every
// cached entry the write changed, whatever changed it (the write itself, a record's members, a
// shared setting, a command's reaction here or in the command observer): the card compares what a
// client may hold from its reads before and after, so that cached reads stay true. A changed entry
// under a fan-out directory names its "ALL/" entry too, and an entry that appeared or went names
// the card's root, since a directory's listing changed. Entries answered "no-cache" are never
// held, so never named; nor is the written path, which the client drops itself. Items are relative
// to the written path's parent; past kMaxNamedChanges entries the card names their closest common
// directory instead.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <boost/thread/mutex.hpp>

#include "sim/CardModel.h"
#include "sim/ModelCalibrationArea.h"
#include "sim/ModelStorageArea.h"
#include "transport/ZureObject.h"

namespace halqsim {

// What a card answers to one request, before the simulated host puts it on the wire.
struct CardAnswer {
    enum class Body { None, Zure, Text };
    int status = 200;
    Body body = Body::None;
    zure::Object value;                  // Body::Zure
    std::string text;                    // Body::Text (reports and error explanations)
    bool noCache = false;                // "Cache-Control: no-cache"
    std::vector<std::string> invalidate; // "X-Cache-Invalidate" items
};

// The card's reset command: every path back to its seed (and the card's measurement back to
// Idle, sim/Measurement.h).
inline constexpr char kCardResetPath[] = "common/reset";

// How many changed entries a write names one by one (a reset or a restored configuration changes
// more: their common directory stands for them).
inline constexpr std::size_t kMaxNamedChanges = 64;

// "Virtual instrument not consistent across slots." in the driver's tables.
inline constexpr long long kInconsistentError = 0x80044050;
// The warning status of a read whose answer is an instrument error.
inline constexpr int kInstrumentErrorStatus = 202;

// "An internal error has occurred: %s." in the driver's tables: a clock source the card lacks.
inline constexpr long long kMissingClockError = 0x80044000;

struct InstrumentError {
    long long code = 0;
    std::vector<std::string> args;
};

class Card {
public:
    Card(std::string name, const CardModel& model);

    const std::string& name() const { return name_; }
    const std::string& type() const { return type_; }

    // Reading "common/error_queue/next_entry" takes the entry off the queue.
    CardAnswer get(const std::string& path);
    // A write must carry the kind the path holds (commands accept any; a record an object of its
    // members); directories and reports refuse writes with 405, commands and records reads.
    CardAnswer put(const std::string& path, const zure::Object& value);

    // Direct access for tests and the faults file, without kind checks. setValue creates a value
    // path that does not exist yet; a reset drops it again unless seedValue made it. value()
    // returns false for a path that holds no value; it reports the reacting paths without
    // removing a queued error. The error queue's two paths cannot be set.
    bool value(const std::string& path, zure::Object& out) const;
    // Whether the path is a command (a PUT-only path whose write carries no setting).
    bool isCommand(const std::string& path) const;
    void setValue(const std::string& path, const zure::Object& value);
    // Sets the value and the value a reset restores.
    void seedValue(const std::string& path, const zure::Object& value);
    // The entries a GET of the directory dir ("x/" for a sub-directory, "x" for a value) lists;
    // none for a path that is no directory.
    std::vector<std::string> children(const std::string& dir) const;

    void pushError(InstrumentError error);
    // A sticky queue keeps its entries when they are read, so it never empties.
    void setErrorQueueSticky(bool sticky);
    // How long "common/self_test/status" reads 2 after an init (50 ms unless set).
    void setSelfTestDuration(std::chrono::milliseconds duration);
    // A card without the PXIe 100 MHz clock: a write of 3 (PXIeClk100) to
    // "<type>/reference_oscillator/source", or a "configure" there carrying "source" 3, changes
    // nothing and answers kInstrumentErrorStatus with kMissingClockError queued, whose one argument
    // is "PUT <path>: no PXIeClk100 clock on this module".
    void setWithoutPxieClk100(bool without);
    // The reacting calibration paths of sim/ModelCalibrationArea.h: how long a self calibration
    // runs and whether it fails, and the factory password (none: every replace is refused with
    // kInstrumentErrorStatus and kFactoryPasswordError queued, its argument naming no value).
    void setSelfCalibration(std::chrono::milliseconds duration, bool fails);
    void setFactoryPassword(std::optional<std::string> password);

    // The data port's TCP port, answered at "common/stream/port".
    void setStreamPort(std::uint16_t port);
    // The device path answered at "common/stream/pxifile"; nullopt: 404.
    void setDevicePath(std::optional<std::string> path);
    // Called after every successful PUT with each written path and the value, outside the card's
    // lock (so the observer may read the card). Set before the card serves requests.
    using CommandObserver = std::function<void(const std::string& path, const zure::Object& value)>;
    void setCommandObserver(CommandObserver observer);

private:
    // put under the lock; written gets the paths a successful write changed.
    CardAnswer putLocked(const std::string& path, const zure::Object& value, std::vector<std::string>& written);
    // What a client may hold from its reads: every value a GET answers without "no-cache" (the
    // reacting paths all answer "no-cache"), in path order, and how many paths the card held.
    struct Held {
        std::size_t paths = 0;
        // The map's layout the entries point into: a reset replaces every node.
        std::uint64_t layout = 0;
        std::vector<std::map<std::string, PathSpec>::const_iterator> entries;
        std::vector<zure::Object> values;
    };
    static bool cacheable(const PathSpec& spec);
    Held heldLocked() const;
    // What a PUT compares with afterwards: the snapshot kept since the last PUT when nothing
    // changed the paths since, else a new one (a card holds hundreds of values: copying them all
    // for every PUT made a card's answers wait on its CPU).
    Held takeHeldLocked();
    // Appends to items the invalidation of every entry that differs from before (see above), and
    // brings before up to the paths as they are, to be kept for the next PUT.
    void nameChangesLocked(const std::string& path, Held& before, std::vector<std::string>& items);
    // "<dir>/ALL/<rest>" for "<dir>/<child>/<rest>" under a fan-out directory; empty otherwise.
    std::string fanoutAlias(const std::string& path) const;
    // The reacting paths: true when path is one of them and out got its current value.
    bool liveValue(const std::string& path, zure::Object& out) const;
    // Why value is refused at path: a "sample_rate" or "range" outside the list the model holds at
    // "<type>/sampling/sample_rates" or "<type>/sampling/ranges". Empty when it is taken (or the
    // model lists nothing for it).
    std::string checkSupported(const std::string& path, const zure::Object& value) const;
    void checkSettable(const std::string& path) const;
    // Why a write of value to the record at path is refused; empty when it is taken.
    std::string checkRecord(const std::string& path, const PathSpec& spec, const zure::Object& value) const;
    // The real paths an "<dir>/ALL/<rest>" path stands for; empty when path is no fan-out path.
    std::vector<std::string> fanoutTargets(const std::string& path, std::string& rest) const;
    bool listDirectory(const std::string& dir, zure::Object& listing) const;
    CardAnswer answerValue(const PathSpec& spec) const;

    std::string name_;
    std::string type_;
    std::vector<std::string> fanouts_;
    mutable boost::mutex lock_;
    std::map<std::string, PathSpec> paths_;
    std::map<std::string, PathSpec> seed_;
    // The paths' values as the last PUT left them; heldCurrent_ while nothing changed them since.
    Held held_;
    bool heldCurrent_ = false;
    // Counts the resets, each of which lays paths_ out anew.
    std::uint64_t layout_ = 0;
    std::deque<InstrumentError> errors_;
    bool stickyErrors_ = false;
    std::chrono::milliseconds selfTestDuration_{50};
    std::chrono::steady_clock::time_point selfTestEnds_{};
    bool withoutPxieClk100_ = false;
    CalibrationReactions calibration_;
    StorageReactions storage_;
    std::optional<std::uint16_t> streamPort_;
    std::optional<std::string> devicePath_;
    CommandObserver observer_;
};

}  // namespace halqsim
