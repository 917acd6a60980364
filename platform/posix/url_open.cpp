#include "platform/url_open.h"

#include <curl/curl.h>

#include <cstring>
#include <memory>
#include <mutex>

namespace talu::platform {

namespace {

struct Transfer {
  bool statusLineSeen = false;
};

struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct MultiDeleter {
  void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};
struct HeaderListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

std::size_t OnHeaderLine(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  if (length >= 5 && std::memcmp(data, "HTTP/", 5) == 0) transfer->statusLineSeen = true;
  // The blank line ends the headers: stop here so that no body is read.
  const bool endOfHeaders = (length == 2 && data[0] == '\r' && data[1] == '\n') ||
                            (length == 1 && data[0] == '\n');
  return endOfHeaders && transfer->statusLineSeen ? 0 : length;
}

std::size_t OnBody(char*, std::size_t, std::size_t, void*) { return 0; }

// libcurl asks this between the steps of every transfer pass, also right
// after an abort has woken its wait; a non-zero answer ends the transfer and
// closes its connection.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<const UrlOpenAbort*>(user)->Aborted() ? 1 : 0;
}

void InitialiseCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Drives the transfer until it has ended, by completion, by its time-outs or
// by an abort. A wait ends early for libcurl's own timers (the connect
// time-out among them) and for an abort's wake-up; nothing else needs it to.
void RunTransfer(CURLM* multi, std::chrono::milliseconds longestWait) {
  const int waitMs = static_cast<int>(longestWait.count());
  int running = 1;
  while (running > 0) {
    if (curl_multi_perform(multi, &running) != CURLM_OK || running == 0) return;
    if (curl_multi_poll(multi, nullptr, 0, waitMs, nullptr) != CURLM_OK) return;
  }
}

}  // namespace

bool OpenUrl(const std::string& url, const UrlOpenSettings& settings, UrlOpenAbort& abort) {
  InitialiseCurlOnce();
  const std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
  const std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
  if (!multi || !curl) return false;
  Transfer transfer;
  curl_slist* headerList = curl_slist_append(nullptr, "Cache-Control: no-cache");
  if (headerList) headerList = curl_slist_append(headerList, "Pragma: no-cache");
  const std::unique_ptr<curl_slist, HeaderListDeleter> headers(headerList);
  CURL* easy = curl.get();
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_USERAGENT, settings.agent.c_str());
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);  // called from worker threads
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(settings.connectTimeout.count()));
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(settings.totalTimeout.count()));
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeaderLine);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &abort);
  // An abort during the name lookup must not wait for the lookup to finish:
  // its thread is left to end on its own.
  curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
  if (curl_multi_add_handle(multi.get(), easy) != CURLM_OK) return false;
  if (abort.Attach([handle = multi.get()] { curl_multi_wakeup(handle); })) {
    // Ends with an error once the headers are done: that is intended.
    RunTransfer(multi.get(), settings.totalTimeout);
    abort.Detach();
  }
  curl_multi_remove_handle(multi.get(), easy);
  return transfer.statusLineSeen;
}

}  // namespace talu::platform
