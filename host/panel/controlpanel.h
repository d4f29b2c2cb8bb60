// The module control panel of the main window: the command buttons, the PID grid, the
// help windows and the shop link. The window's handlers call into it in one line each.
#ifndef KQ_PANEL_CONTROLPANEL_H
#define KQ_PANEL_CONTROLPANEL_H

#include <QUrl>
#include <functional>

#include "panel/commandbuttons.h"
#include "panel/helpwindows.h"
#include "panel/panelcontext.h"
#include "panel/pidexchange.h"

namespace kq {

// Opens a web page in the user's browser; its outcome is not looked at.
using UrlOpener = std::function<void(const QUrl&)>;

// The build's settings KQ_SHOP_URL and KQ_UPDATE_URL.
QUrl ShopPageAddress();
QUrl UpdatePageAddress();

class ControlPanel {
 public:
  // An empty opener uses the desktop's browser.
  ControlPanel(const PanelContext& context, UrlOpener openUrl);

  // BitBtn6: the help window of the model in the model box.
  void ShowHelpWindow();
  // BitBtn1: the shop page, whether or not a port is open.
  void OpenShopPage();

  PanelContext context;
  CommandButtons commands{context};
  PidExchange pid{context};
  HelpWindows help;

 private:
  UrlOpener openUrl_;
};

}  // namespace kq

#endif  // KQ_PANEL_CONTROLPANEL_H
