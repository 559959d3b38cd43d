/*
 * Turns the records that the search library delivers on its receive threads, and the rows that
 * standard protocols put in, into one registry, and tells listeners what changed. A record enters
 * through SearchDeviceRecallHandle, is sorted by type and maker, and is merged by Store into one
 * of two vendor lists; a third list holds standard rows, which show only at addresses neither
 * vendor list holds. Each operation that can report a change takes m_NotifyMutex, then
 * m_ThreadMutex, collects its changes, releases the list lock and calls Notify. That order must be
 * kept everywhere, as the reverse could deadlock two threads. Methods ending in Locked expect the
 * list lock to be held already.
 */
#include "DeviceSearchInterface.h"

#include "NetworkText.h"
#include "SearchDeviceOpt.h"

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

namespace {

// ASCII only: bytes of other character sets stay as they came.
void ToUpper(char* text, std::size_t count)
{
    // Runs over the whole count and does not stop at a terminating zero, so a text without one is
    // handled the same way.
    for (std::size_t i = 0; i < count; ++i)
        if (text[i] >= 'a' && text[i] <= 'z')
            text[i] = static_cast<char>(text[i] - 'a' + 'A');
}

// The terminating zero is part of the comparison: "ZORVAX" is another maker.
bool UpperCaseFactoryAccepted(const char* factory)
{
    // The longer comparison reads 7 bytes, within the 8 that AddDeviceInfo upper-cases first, so
    // "Zorva" and "zorva" are both accepted.
    return std::memcmp(factory, "ZORVA", 6) == 0 || std::memcmp(factory, "NEBRO5", 7) == 0;
}

// "\nNewDeviceInfo.factory = %s\n" in one write, without printf's parse of the
// format (it is written for every answer and notice). A device chooses the
// maker's bytes: anything but printable ASCII goes through the escaping. Each
// receive thread keeps its last line: a device repeats its maker.
void WriteFactoryLine(const char (&factory)[32])
{
    static const char kHead[] = "\nNewDeviceInfo.factory = ";
    struct LastLine {
        bool made;
        char factory[32];
        std::size_t length;
        // Room for the head without its zero, four output bytes for each of the 32 maker bytes,
        // and the newline: 25 + 128 + 1 = 154. A longer escape form would need a larger factor
        // here.
        char line[sizeof kHead - 1 + 4 * sizeof factory + 1];
    };
    // Thread storage starts zeroed, so made is false on a thread's first call and the line is
    // built before it is ever written. No lock is needed, as no other thread sees it.
    thread_local LastLine last;
    // Compares all 32 bytes, including those after the text's zero. A difference there costs a
    // rebuild of the same line, nothing more.
    if (!last.made || std::memcmp(last.factory, factory, sizeof factory) != 0) {
        std::memcpy(last.factory, factory, sizeof factory);
        std::memcpy(last.line, kHead, sizeof kHead - 1);
        std::size_t length = sizeof kHead - 1;
        // strnlen stops at 32, so a maker that fills its field without a terminating zero is not
        // read past its end.
        length += NetworkTextInto(last.line + length, factory, strnlen(factory, sizeof factory));
        last.line[length++] = '\n';
        last.length = length;
        last.made = true;
    }
    std::fwrite(last.line, 1, last.length, stdout);
}

// Last-seen times are shown to the millisecond at most; the coarse clock is
// steady_clock's own (CLOCK_MONOTONIC), at most a tick behind it, and is read
// without the time counter that a fine reading takes on every datagram.
RegistryList::TimePoint SeenNow()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    // Both clocks count from the same start, so the value compares directly with steady_clock
    // times.
    return RegistryList::TimePoint(std::chrono::duration_cast<RegistryList::TimePoint::duration>(
        std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec)));
}

void ReportFull()
{
    std::fprintf(stderr,
                 "device list full (%zu entries); the devices seen longest ago give way to new ones\n",
                 RegistryList::kCapacity);
}

} // namespace

CDeviceSearchInterface& CDeviceSearchInterface::GetInstance()
{
    // The language runs this initialisation once even when several threads arrive here together;
    // the later ones wait for it.
    static CDeviceSearchInterface* g_DeviceSearchInterface = new CDeviceSearchInterface;
    return *g_DeviceSearchInterface;
}

int CDeviceSearchInterface::DeviceSearchDllInit(DeviceRecallFunc recall, bool logEnable, const char* logPath,
                                                bool multiIP)
{
    // Set before the library starts, because its receive threads read this pointer without a lock
    // as soon as records arrive.
    m_pRecallFunc = recall;
    return search_dll_init(&CDeviceSearchInterface::SearchDeviceRecallHandle, logEnable, logPath, multiIP);
}

// Routes a record by type: 4 removes, 1 and 2 are merged, and another type just refreshes the
// last-seen mark of its address. The registry is updated, and its listeners have run, before the
// forward callback sees the record. That callback's result is returned, or 0 when there is none.
int CDeviceSearchInterface::SearchDeviceRecallHandle(void* record, int port)
{
    CDeviceSearchInterface& registry = GetInstance();
    deviceinfo copy;
    // record must point to at least sizeof(deviceinfo) bytes. The copy is what AddDeviceInfo may
    // change.
    std::memcpy(static_cast<void*>(&copy), record, sizeof copy);
    if (copy.type == 4) {
        registry.DelDeviceInfo(copy.id, copy.ip);
    } else if (copy.type == 1 || copy.type == 2) {
        registry.AddDeviceInfo(copy);
    } else {
        // Not a change of the list, but its address answered.
        const AddressKey address = AddressKey::Of(copy.ip);
        std::lock_guard<std::mutex> lock(registry.m_ThreadMutex);
        registry.MarkSeenLocked(address, SeenNow());
    }
    // The forward callback sees the library's record, not the upper-cased copy.
    if (registry.m_pRecallFunc != nullptr)
        return registry.m_pRecallFunc(record, port);
    return 0;
}

// Only passes the request on. It starts no search round: the caller does that with
// BeginSearchRound, so that a search sent several times counts once.
int CDeviceSearchInterface::SendSearchDeviceCommand(dhcppacket* request)
{
    return SendMessageToDevice(request);
}

void CDeviceSearchInterface::AddDeviceInfo(deviceinfo& record)
{
    // Eight bytes are enough to undo the upper-casing, since ToUpper touches no more than those.
    // "Acme Cameras" becomes "ACME CAMeras" for the comparison and gets its first eight bytes back
    // before it is stored.
    char sentFactory[8];
    std::memcpy(sentFactory, record.factory, sizeof sentFactory);
    ToUpper(record.factory, 8);
    WriteFactoryLine(record.factory);
    if (UpperCaseFactoryAccepted(record.factory)) {
        // Accepted makers are stored by their one spelling.
        Store(record, true);
        return;
    }
    // Another maker's device is listed as it named itself.
    deviceinfo asSent = record;
    std::memcpy(asSent.factory, sentFactory, sizeof sentFactory);
    Store(asSent, false);
}

bool CDeviceSearchInterface::StoreRepeatLocked(const deviceinfo& stored, const AddressKey& address,
                                               bool accepted, RegistryList::TimePoint now)
{
    // A maker that is not kept has nothing to merge, but its address did answer, so entries
    // already listed there count as seen.
    if (!accepted && !m_bKeepOtherMakers) {
        MarkSeenLocked(address, now);
        return true;
    }
    RegistryList& list = accepted ? m_DeviceList : m_OtherMakerList;
    RegistryList& other = accepted ? m_OtherMakerList : m_DeviceList;
    if (list.MergeIfListUnchanged(stored, address, m_nSearchRound, now) !=
        RegistryList::MergeResult::Unchanged)
        return false;
    // The same address may be in both lists, one entry for each kind of maker, and an answer
    // counts for both.
    other.MarkSeen(address, m_nSearchRound, now);
    return true;
}

// Works in two passes. The first needs just the list lock and ends there for a repeat. It must let
// go of that lock before the second takes m_NotifyMutex, or the lock order would be reversed.
// Another thread may change the lists in between, so the second pass decides everything anew and
// may still find nothing to report.
void CDeviceSearchInterface::Store(const deviceinfo& stored, bool accepted)
{
    const AddressKey address = AddressKey::Of(stored.ip);
    {
        // A record that changes nothing listed (the usual repeat) gives no
        // change to report, so it needs the list lock alone.
        std::lock_guard<std::mutex> lock(m_ThreadMutex);
        if (StoreRepeatLocked(stored, address, accepted, SeenNow()))
            return;
    }
    std::lock_guard<std::mutex> notifyLock(m_NotifyMutex);
    // At most four changes per record (the entry that gives way, the standard
    // row the new one covers, the new one, the standard row the one that gave
    // way covered), kept here: no allocation on a receive thread.
    DeviceChange changes[4] = {};
    std::size_t count = 0;
    bool reportFull = false;
    {
        std::lock_guard<std::mutex> lock(m_ThreadMutex);
        const RegistryList::TimePoint now = SeenNow();
        MarkSeenLocked(address, now);
        if (!accepted && !m_bKeepOtherMakers)
            return;
        RegistryList& list = accepted ? m_DeviceList : m_OtherMakerList;
        const RegistryList& other = accepted ? m_OtherMakerList : m_DeviceList;
        deviceinfo after;
        deviceinfo removed;
        const RegistryList::MergeResult result =
            list.Merge(stored, address, m_nSearchRound, now, after, removed);
        const bool added = result == RegistryList::MergeResult::Added ||
                           result == RegistryList::MergeResult::AddedInPlaceOfOldest;
        if (result == RegistryList::MergeResult::AddedInPlaceOfOldest) {
            // The flag is read before it is set, so the message comes with the first replacement
            // of a round. accepted serves as the index: 0 for the other makers' list, 1 for the
            // accepted one.
            reportFull = !m_bFullReported[accepted];
            m_bFullReported[accepted] = true;
            changes[count++] = {DeviceChangeKind::Removed, removed, accepted,
                                VendorSourcesLocked(AddressKey::Of(removed.ip))};
        }
        // If the other vendor list already held the address, its standard row was covered before
        // and was not showing, so there is no row to take away.
        if (added && !other.Find(address)) {
            // Its address was a standard row of its own until now.
            if (const StandardList::Entry* covered = m_StandardList.Find(address))
                changes[count++] = {DeviceChangeKind::Removed, covered->Row(), false, covered->sources};
        }
        if (result != RegistryList::MergeResult::Unchanged)
            changes[count++] = {added ? DeviceChangeKind::Added : DeviceChangeKind::Changed, after, accepted,
                                VendorSourcesLocked(address)};
        // Asked after the merge, when the dropped entry is gone from its list. If the other vendor
        // list still holds that address, the standard row stays covered and the slot at count is
        // left unused.
        if (result == RegistryList::MergeResult::AddedInPlaceOfOldest &&
            UncoveredLocked(AddressKey::Of(removed.ip), changes[count]))
            ++count;
    }
    // Written after the list lock is released, so a slow stderr does not hold up readers of the
    // lists.
    if (reportFull)
        ReportFull();
    Notify(changes, count);
}

void CDeviceSearchInterface::DelDeviceInfo(const char (&id)[32], const char (&ip)[32])
{
    std::lock_guard<std::mutex> notifyLock(m_NotifyMutex);
    // One entry from each list at most, and the standard row they covered,
    // kept here: no allocation on a receive thread.
    DeviceChange changes[3] = {};
    std::size_t count = 0;
    {
        std::lock_guard<std::mutex> lock(m_ThreadMutex);
        const AddressKey address = AddressKey::Of(ip);
        const DeviceSources sources = VendorSourcesLocked(address);
        deviceinfo removed;
        if (m_DeviceList.RemoveIfSameId(ip, id, removed))
            changes[count++] = {DeviceChangeKind::Removed, removed, true, sources};
        if (m_OtherMakerList.RemoveIfSameId(ip, id, removed))
            changes[count++] = {DeviceChangeKind::Removed, removed, false, sources};
        // Without the count check, a goodbye that matched no entry would report as Added a
        // standard row that was showing all along.
        if (count > 0 && UncoveredLocked(address, changes[count]))
            ++count;
    }
    Notify(changes, count);
}

void CDeviceSearchInterface::GetDeviceList(std::vector<deviceinfo>& out)
{
    std::lock_guard<std::mutex> lock(m_ThreadMutex);
    out = m_DeviceList.Records();
}

std::size_t CDeviceSearchInterface::DeviceCount()
{
    std::lock_guard<std::mutex> lock(m_ThreadMutex);
    return m_DeviceList.Records().size();
}

void CDeviceSearchInterface::GetAnsweredDeviceList(std::vector<deviceinfo>& out)
{
    out.clear();
    std::lock_guard<std::mutex> lock(m_ThreadMutex);
    m_DeviceList.Answered(out);
}

// Fills out under a single lock, so the rows belong to one moment. An address held by both vendor
// lists gives two rows, each with the same sources and web page.
void CDeviceSearchInterface::GetRows(std::vector<RegistryRow>& out)
{
    out.clear();
    std::lock_guard<std::mutex> lock(m_ThreadMutex);
    for (const RegistryList* list : {&m_DeviceList, &m_OtherMakerList})
        for (const deviceinfo& record : list->Records()) {
            const AddressKey address = AddressKey::Of(record.ip);
            const StandardList::Entry* standard = m_StandardList.Find(address);
            out.push_back(RegistryRow{record, list == &m_DeviceList, VendorSourcesLocked(address),
                                      standard ? standard->web : DeviceWebPage()});
        }
    for (const auto& entry : m_StandardList.Entries())
        if (!VendorHoldsLocked(entry.first))
            out.push_back(RegistryRow{entry.second.Row(), false, entry.second.sources, entry.second.web});
}

DeviceWebPage CDeviceSearchInterface::WebPageAt(const char (&ip)[32])
{
    std::lock_guard<std::mutex> lock(m_ThreadMutex);
    const StandardList::Entry* entry = m_StandardList.Find(AddressKey::Of(ip));
    return entry ? entry->web : DeviceWebPage();
}

// Compares the standard entry before and after the Put to choose the report: Added for a new
// address, Changed for new sources or texts, nothing for a repeat. Where a vendor entry holds the
// address, just a change of sources is reported, and on the vendor's row.
void CDeviceSearchInterface::PutStandardDevice(DeviceSources source, const deviceinfo& record,
                                               const DeviceWebPage& web)
{
    std::lock_guard<std::mutex> notifyLock(m_NotifyMutex);
    DeviceChange changes[2] = {};
    std::size_t count = 0;
    bool reportFull = false;
    {
        std::lock_guard<std::mutex> lock(m_ThreadMutex);
        const AddressKey address = AddressKey::Of(record.ip);
        const StandardList::Entry* entry = m_StandardList.Find(address);
        const bool existed = entry != nullptr;
        // Copied, not kept as a pointer, because Put may alter the entry and the old texts are
        // needed for the comparison below.
        const deviceinfo before = existed ? entry->Row() : deviceinfo();
        const DeviceSources sourcesBefore = existed ? entry->sources : 0;
        if (!m_StandardList.Put(source, record, address, web)) {
            // BeginSearchRound clears the vendor lists' flags but not this one, so a new round
            // does not repeat this message.
            reportFull = !m_bStandardFullReported;
            m_bStandardFullReported = true;
        } else {
            entry = m_StandardList.Find(address);
            const bool sourcesChanged = entry->sources != sourcesBefore;
            if (VendorHoldsLocked(address)) {
                // The vendor row stays as it is, but for its sources.
                if (sourcesChanged) {
                    // Both lists are asked, since each may have a row at this address; that is why
                    // changes has two slots. A vendor row with DNS-SD goes from 3 to 7 when
                    // WS-Discovery finds it too.
                    if (const deviceinfo* vendor = m_DeviceList.Find(address))
                        changes[count++] = {DeviceChangeKind::Changed, *vendor, true,
                                            kSourceVendor | entry->sources};
                    if (const deviceinfo* vendor = m_OtherMakerList.Find(address))
                        changes[count++] = {DeviceChangeKind::Changed, *vendor, false,
                                            kSourceVendor | entry->sources};
                }
            } else if (!existed) {
                changes[count++] = {DeviceChangeKind::Added, entry->Row(), false, entry->sources};
            } else if (sourcesChanged || !before.compare(entry->Row())) {
                changes[count++] = {DeviceChangeKind::Changed, entry->Row(), false, entry->sources};
            }
        }
    }
    if (reportFull)
        std::fprintf(stderr, "DNS-SD device list full (%zu entries); further devices are not listed\n",
                     StandardList::kCapacity);
    Notify(changes, count);
}

// Withdraws one source from an address. The row goes once no source is left; until then it is
// reported as Changed with the remaining ones. An unknown address, or a Remove that returns false,
// reports nothing.
void CDeviceSearchInterface::RemoveStandardDevice(DeviceSources source, const char (&ip)[32])
{
    std::lock_guard<std::mutex> notifyLock(m_NotifyMutex);
    DeviceChange changes[2] = {};
    std::size_t count = 0;
    {
        std::lock_guard<std::mutex> lock(m_ThreadMutex);
        const AddressKey address = AddressKey::Of(ip);
        const StandardList::Entry* entry = m_StandardList.Find(address);
        if (!entry)
            return;
        // The row and its sources are saved first, because the entry may be gone after Remove and
        // the Removed report still has to describe it.
        const deviceinfo before = entry->Row();
        const DeviceSources sourcesBefore = entry->sources;
        if (!m_StandardList.Remove(source, address))
            return;
        entry = m_StandardList.Find(address);
        const DeviceSources sources = entry ? entry->sources : 0;
        // The standard row was covered, so listeners never saw it here: they get the vendor row
        // with fewer sources, for example 3 down to 1, instead of a Removed.
        if (VendorHoldsLocked(address)) {
            if (const deviceinfo* vendor = m_DeviceList.Find(address))
                changes[count++] = {DeviceChangeKind::Changed, *vendor, true, kSourceVendor | sources};
            if (const deviceinfo* vendor = m_OtherMakerList.Find(address))
                changes[count++] = {DeviceChangeKind::Changed, *vendor, false, kSourceVendor | sources};
        } else if (!entry) {
            changes[count++] = {DeviceChangeKind::Removed, before, false, sourcesBefore};
        } else {
            changes[count++] = {DeviceChangeKind::Changed, entry->Row(), false, sources};
        }
    }
    Notify(changes, count);
}

void CDeviceSearchInterface::GetOtherMakerList(std::vector<deviceinfo>& out)
{
    std::lock_guard<std::mutex> lock(m_ThreadMutex);
    out = m_OtherMakerList.Records();
}

// Turning this off does not empty the other makers' list: its entries stay until they are removed,
// and later answers just mark them seen.
void CDeviceSearchInterface::KeepOtherMakers(bool keep)
{
    std::lock_guard<std::mutex> lock(m_ThreadMutex);
    m_bKeepOtherMakers = keep;
}

// Empties the two vendor lists but not the standard one, so standard rows they covered are
// reported as Added after the Removed reports.
void CDeviceSearchInterface::ClearDeviceList()
{
    std::lock_guard<std::mutex> notifyLock(m_NotifyMutex);
    std::vector<DeviceChange> changes;
    {
        std::vector<deviceinfo> accepted;
        std::vector<deviceinfo> others;
        {
            std::lock_guard<std::mutex> lock(m_ThreadMutex);
            m_DeviceList.Clear(accepted);
            m_OtherMakerList.Clear(others);
            AppendRemovedLocked(accepted, others, changes);
        }
    }
    Notify(changes);
}

// Handles count up from 1 and are not reused. The lock is the one held while listeners run, and it
// is not recursive, so a call from inside a listener would wait for itself.
int CDeviceSearchInterface::AddChangeListener(DeviceChangeListener listener)
{
    std::lock_guard<std::mutex> notifyLock(m_NotifyMutex);
    int handle = m_nNextListener++;
    m_Listeners.emplace_back(handle, std::move(listener));
    return handle;
}

// Waits for a notification in progress, so once this returns the listener is not running and will
// not be called again. For the same reason a listener must not call it. An unknown handle is
// ignored.
void CDeviceSearchInterface::RemoveChangeListener(int handle)
{
    std::lock_guard<std::mutex> notifyLock(m_NotifyMutex);
    for (auto it = m_Listeners.begin(); it != m_Listeners.end(); ++it) {
        if (it->first == handle) {
            m_Listeners.erase(it);
            return;
        }
    }
}

void CDeviceSearchInterface::BeginSearchRound()
{
    std::lock_guard<std::mutex> lock(m_ThreadMutex);
    // Sightings from here on are stamped with the new number, which is what RemoveSilent and
    // Silent compare. No listed row changes, so the list lock is enough.
    ++m_nSearchRound;
    // A flood that keeps a list full is said again in each round it lasts.
    m_bFullReported[0] = false;
    m_bFullReported[1] = false;
}

std::size_t CDeviceSearchInterface::ExpireSilentDevices(int rounds)
{
    std::lock_guard<std::mutex> notifyLock(m_NotifyMutex);
    std::vector<DeviceChange> changes;
    std::size_t removedCount = 0;
    {
        std::vector<deviceinfo> accepted;
        std::vector<deviceinfo> others;
        {
            std::lock_guard<std::mutex> lock(m_ThreadMutex);
            // Too few rounds yet: every entry still has a chance to answer.
            if (m_nSearchRound < rounds)
                return 0;
            // With round 5 and rounds 3 the limit is 2: an entry last seen in round 2 missed
            // rounds 3, 4 and 5 and goes, while one seen in round 3 stays.
            m_DeviceList.RemoveSilent(m_nSearchRound - rounds, accepted);
            m_OtherMakerList.RemoveSilent(m_nSearchRound - rounds, others);
            // Counts vendor entries alone; the standard rows that show again are in changes but
            // not in this number.
            removedCount = accepted.size() + others.size();
            AppendRemovedLocked(accepted, others, changes);
        }
    }
    Notify(changes);
    return removedCount;
}

// Uses the same limit as ExpireSilentDevices but removes nothing. The result is a snapshot: a
// device that answers afterwards is no longer silent when the expiry runs.
std::vector<SilentDevice> CDeviceSearchInterface::SilentDevices(int rounds)
{
    std::vector<SilentDevice> silent;
    std::lock_guard<std::mutex> lock(m_ThreadMutex);
    if (m_nSearchRound < rounds)
        return silent;
    m_DeviceList.Silent(m_nSearchRound - rounds, true, silent);
    m_OtherMakerList.Silent(m_nSearchRound - rounds, false, silent);
    return silent;
}

void CDeviceSearchInterface::MarkSeenLocked(const AddressKey& address, RegistryList::TimePoint now)
{
    m_DeviceList.MarkSeen(address, m_nSearchRound, now);
    m_OtherMakerList.MarkSeen(address, m_nSearchRound, now);
}

// Does not check that a vendor entry exists, so it also serves for entries just removed. An
// address with a DNS-SD row gives 1 | 2 = 3.
DeviceSources CDeviceSearchInterface::VendorSourcesLocked(const AddressKey& address) const
{
    return kSourceVendor | m_StandardList.SourcesAt(address);
}

bool CDeviceSearchInterface::VendorHoldsLocked(const AddressKey& address) const
{
    return m_DeviceList.Find(address) != nullptr || m_OtherMakerList.Find(address) != nullptr;
}

// Call it after the removal, since an entry still in either vendor list keeps the row covered.
// change is written only when the result is true, so callers may pass the next free slot.
bool CDeviceSearchInterface::UncoveredLocked(const AddressKey& address, DeviceChange& change) const
{
    const StandardList::Entry* entry = m_StandardList.Find(address);
    if (!entry || VendorHoldsLocked(address))
        return false;
    change = {DeviceChangeKind::Added, entry->Row(), false, entry->sources};
    return true;
}

// Expects the entries to be out of their lists already; otherwise UncoveredLocked would find them
// and no standard row would come back.
void CDeviceSearchInterface::AppendRemovedLocked(const std::vector<deviceinfo>& accepted,
                                                 const std::vector<deviceinfo>& others,
                                                 std::vector<DeviceChange>& changes) const
{
    for (const deviceinfo& record : accepted)
        changes.push_back(DeviceChange{DeviceChangeKind::Removed, record, true,
                                       VendorSourcesLocked(AddressKey::Of(record.ip))});
    for (const deviceinfo& record : others)
        changes.push_back(DeviceChange{DeviceChangeKind::Removed, record, false,
                                       VendorSourcesLocked(AddressKey::Of(record.ip))});
    // Leaves early when there is nothing to uncover, which spares the search through shown for
    // each removed entry.
    if (m_StandardList.Entries().empty())
        return;
    // Both lists may have held an address: its standard row shows once.
    std::vector<AddressKey> shown;
    for (const std::vector<deviceinfo>* removed : {&accepted, &others})
        for (const deviceinfo& record : *removed) {
            const AddressKey address = AddressKey::Of(record.ip);
            if (std::find(shown.begin(), shown.end(), address) != shown.end())
                continue;
            DeviceChange change;
            if (UncoveredLocked(address, change)) {
                shown.push_back(address);
                changes.push_back(change);
            }
        }
}

void CDeviceSearchInterface::Notify(const std::vector<DeviceChange>& changes)
{
    Notify(changes.data(), changes.size());
}

// Hands each change to every listener before going on to the next, so all of them see the same
// order. With the list lock free, a listener may read the registry through calls such as GetRows,
// but nothing that takes m_NotifyMutex. What it reads may already be newer than the change it was
// told of.
void CDeviceSearchInterface::Notify(const DeviceChange* changes, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        for (const auto& listener : m_Listeners)
            listener.second(changes[i]);
}
