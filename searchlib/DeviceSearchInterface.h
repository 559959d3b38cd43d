// The device registry: the application's side of the search library. Keeps the
// accepted devices (and, when asked, the other makers' devices), merging repeated
// sightings, dropping those that say goodbye or stop answering, and tells its
// listeners about every change.
#pragma once

#include "DeviceChange.h"
#include "DeviceRecord.h"
#include "RegistryList.h"
#include "RegistryRow.h"
#include "SilentDevice.h"
#include "StandardList.h"

#include <cstddef>
#include <mutex>
#include <utility>
#include <vector>

typedef int (*DeviceRecallFunc)(void* deviceInfo, int localPort);

class CDeviceSearchInterface {
  public:
    // The one process-wide registry; created on first use and never destroyed,
    // because receive threads may call into it until the process ends.
    static CDeviceSearchInterface& GetInstance();

    // Starts the library with the registry's callback; recall (may be null)
    // receives every record afterwards, as the library reported it.
    int DeviceSearchDllInit(DeviceRecallFunc recall, bool logEnable, const char* logPath, bool multiIP);
    // The result callback the library calls on its receive threads.
    static int SearchDeviceRecallHandle(void* record, int port);
    int SendSearchDeviceCommand(dhcppacket* request);

    // Upper-cases the record's maker in place, then merges it into the accepted
    // list, or (with the maker as the device sent it) into the other makers'
    // list when that is kept.
    void AddDeviceInfo(deviceinfo& record);
    // A goodbye: removes the entry at this address if it carries this id, from
    // either list. Anyone can send a goodbye naming any id, so the id alone
    // removes nothing.
    void DelDeviceInfo(const char (&id)[32], const char (&ip)[32]);
    void GetDeviceList(std::vector<deviceinfo>& out);
    // How many entries the accepted list holds, without a copy of them.
    std::size_t DeviceCount();
    // The accepted entries that answered a search (a type 1 record) since they
    // were added: what the front ends remember, as a notice is anyone's to forge.
    void GetAnsweredDeviceList(std::vector<deviceinfo>& out);
    // Reports Removed for every entry it drops, of both lists.
    void ClearDeviceList();

    // Keep devices of other makers in a list of their own (off by default).
    // Call before the library starts.
    void KeepOtherMakers(bool keep);
    void GetOtherMakerList(std::vector<deviceinfo>& out);

    // Rows of the standard protocols (DNS-SD), from a source that says what it
    // lists and when a device leaves it. record.ip is the device's address,
    // record.id the protocol's identity of it. An address the vendor lists
    // hold stays their one row: its texts are never replaced, only its
    // sources grow (a Changed); the standard row shows again when the vendor
    // entry goes. Neither expires by search rounds nor is remembered.
    // web: the device's web page as the source announced it, kept beside the
    // record (a change of it alone tells no listener).
    void PutStandardDevice(DeviceSources source, const deviceinfo& record, const DeviceWebPage& web = {});
    void RemoveStandardDevice(DeviceSources source, const char (&ip)[32]);
    // Every row, one per address of each list: the accepted list, the other
    // makers' list, then the standard rows at the addresses neither holds.
    void GetRows(std::vector<RegistryRow>& out);
    // The web page a standard protocol announced for this address; empty: none.
    DeviceWebPage WebPageAt(const char (&ip)[32]);

    // Returns a handle for RemoveChangeListener. Must not be called from a listener.
    int AddChangeListener(DeviceChangeListener listener);
    void RemoveChangeListener(int handle);

    // A front end calls this once for each search it starts (once for a search
    // sent several times). An entry is answered for in a round when any record
    // of its address arrives between the start of that round and the next. A
    // list that is full says so on stderr once in each round.
    void BeginSearchRound();
    // Removes, reporting Removed, every entry not answered for in the last
    // `rounds` rounds; returns how many. Entries never get fewer than `rounds`
    // rounds to answer: nothing goes before that many rounds have begun.
    std::size_t ExpireSilentDevices(int rounds);
    // The entries ExpireSilentDevices(rounds) would remove, with the time each
    // was last answered for; accepted list first.
    std::vector<SilentDevice> SilentDevices(int rounds);

    // At most this many entries per list; on a full list a new address takes
    // the place of the entry answered for longest ago (Removed, then Added).
    static constexpr std::size_t kListCapacity = RegistryList::kCapacity;

    CDeviceSearchInterface(const CDeviceSearchInterface&) = delete;
    CDeviceSearchInterface& operator=(const CDeviceSearchInterface&) = delete;

  private:
    CDeviceSearchInterface() = default;

    // Merges a record (its maker already spelt as it is stored) into its list.
    void Store(const deviceinfo& stored, bool accepted);
    // With the list lock held: does all that Store would for a record that
    // changes nothing listed (a repeat), and returns true; false, with nothing
    // done, for one that may change a list.
    bool StoreRepeatLocked(const deviceinfo& stored, const AddressKey& address, bool accepted,
                           RegistryList::TimePoint now);
    void MarkSeenLocked(const AddressKey& address, RegistryList::TimePoint now);
    // With the list lock held: the sources of a vendor entry at this address.
    DeviceSources VendorSourcesLocked(const AddressKey& address) const;
    bool VendorHoldsLocked(const AddressKey& address) const;
    // With the list lock held, after a vendor entry went: the standard row it
    // covered shows again (an Added into change); false when there is none.
    bool UncoveredLocked(const AddressKey& address, DeviceChange& change) const;
    // With the list lock held: the Removed of each vendor entry, then the
    // Added of each standard row they covered.
    void AppendRemovedLocked(const std::vector<deviceinfo>& accepted, const std::vector<deviceinfo>& others,
                             std::vector<DeviceChange>& changes) const;
    // Called with m_NotifyMutex held and the list lock released.
    void Notify(const std::vector<DeviceChange>& changes);
    void Notify(const DeviceChange* changes, std::size_t count);

    RegistryList m_DeviceList;
    std::mutex m_ThreadMutex; // the list lock: guards both lists and the round
    RegistryList m_OtherMakerList;
    StandardList m_StandardList;
    bool m_bStandardFullReported = false;
    bool m_bKeepOtherMakers = false;
    long m_nSearchRound = 0;
    bool m_bFullReported[2] = {false, false}; // in this round, by list (index: accepted)
    DeviceRecallFunc m_pRecallFunc = nullptr;

    // Taken before the list lock by every change, and held while its listeners
    // run, so listeners see the changes one at a time and in order.
    std::mutex m_NotifyMutex;
    std::vector<std::pair<int, DeviceChangeListener>> m_Listeners;
    int m_nNextListener = 1;
};
