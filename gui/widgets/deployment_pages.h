#pragma once
// Opening the service's pages from a window. A page whose host this
// deployment never configured does not fail in silence: the user is told
// which key of ServerInfo.ini to set.
#include <QString>

enum class DeploymentKey;

// OpenServicePage(url); when that fails because the host of `url` was never
// configured and [Deployment] `key` (the host the address was built on) is
// unset, also a warning box with HostNotConfiguredText(key). False when
// nothing opened.
bool OpenDeploymentPage(const QString& url, DeploymentKey key);

// A composer's report page (OpenReportPage), with the same box when its
// address was never configured. The address carries the account: a built-in
// one follows an https service to https, and a configured plain-http one is
// refused then, with a box naming its key.
bool OpenDeploymentReportPage(DeploymentKey page);

// True when [Deployment] `key` names a host of this deployment; else the
// warning box with HostNotConfiguredText(key) and false.
bool RequireDeploymentHost(DeploymentKey key);
