// Watch mode's --publish: every device of the registry's accepted list is
// announced over DNS-SD while it is listed, and withdrawn when it leaves the
// list or the watch ends.
#pragma once

#include <memory>

class CDeviceSearchInterface;
class DnsSdPublisher;

class DnsSdWatch {
  public:
    // Follows the registry's changes from now on: make it before the search
    // starts, so that no device is missed.
    explicit DnsSdWatch(CDeviceSearchInterface& registry);
    // Withdraws everything published.
    ~DnsSdWatch();
    DnsSdWatch(const DnsSdWatch&) = delete;
    DnsSdWatch& operator=(const DnsSdWatch&) = delete;

  private:
    CDeviceSearchInterface& m_Registry;
    std::unique_ptr<DnsSdPublisher> m_pPublisher;
    int m_nListener = 0;
};
