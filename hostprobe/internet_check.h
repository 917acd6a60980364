// Row 0: can the Internet be reached, and over which kind of link.
#pragma once

#include <functional>
#include <string>

#include "platform/routes.h"
#include "platform/url_open.h"

namespace talu {

enum ConnectionKind : int {
  NotConnected = 0,  // no link, the page did not open, or a link that is neither LAN nor modem
  Modem = 1,
  Lan = 2,
};

// The rule itself, over the two platform queries: LAN wins over modem, and
// the page must open for either to count. No request is made without a link.
ConnectionKind ClassifyConnection(const platform::LinkState& link,
                                  const std::function<bool()>& openReachabilityPage);

// The page request as row 0 makes it: the check's agent and time-outs. True
// once a response has begun; false when it did not in time or was aborted.
bool OpenReachabilityPage(const std::string& url, platform::UrlOpenAbort& abort);

// Blocks for the link query and at most the page's time-outs; an abort ends
// the page request at once, and the check then reports NotConnected.
ConnectionKind CheckInternetConnection(platform::UrlOpenAbort& abort);

}  // namespace talu
