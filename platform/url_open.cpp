/*
 * Keeps one process-wide URL opener under a mutex; opening copies it first, so the opener itself
 * runs outside the lock.
 */
#include "platform/url_open.h"

#include <mutex>

namespace {
std::mutex g_openerMutex;
UrlOpener g_opener;
} // namespace

UrlOpener SetUrlOpener(UrlOpener opener) {
    std::lock_guard lock(g_openerMutex);
    std::swap(g_opener, opener);
    return opener;
}

bool OpenUrlExternally(const QString& url) {
    UrlOpener opener;
    {
        std::lock_guard lock(g_openerMutex);
        opener = g_opener;
    }
    return opener ? opener(url) : false;
}
