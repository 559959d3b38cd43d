/*
 * Keeps observers in one mutex-guarded list in the order they were added, and calls those whose
 * name equals the posted one.
 */
#include "NotificationCenter.h"

#include <algorithm>

NotificationCenter& NotificationCenter::defaultCenter()
{
    // Never deleted, so it can still be used while other statics are destroyed at exit.
    static NotificationCenter* center = new NotificationCenter;
    return *center;
}

int NotificationCenter::addObserver(const std::string& name, Observer observer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    int token = m_nextToken++;
    // Shared ownership keeps the function alive for a post that is calling it when its entry is
    // removed.
    m_entries.push_back({token, name, std::make_shared<Observer>(std::move(observer))});
    return token;
}

void NotificationCenter::removeObserver(int token)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // An unknown token removes nothing. A post that has already gathered its observers still calls
    // the removed one.
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                   [token](const Entry& entry) { return entry.token == token; }),
                    m_entries.end());
}

void NotificationCenter::post(const std::string& name, const void* object,
                              std::map<std::string, std::any> userInfo)
{
    Notification notification{name, object, std::move(userInfo)};
    // Observers run outside the lock, so one may add or remove observers.
    std::vector<std::shared_ptr<Observer>> matching;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const Entry& entry : m_entries)
            if (entry.name == name)
                matching.push_back(entry.observer);
    }
    for (const auto& observer : matching)
        (*observer)(notification);
}
