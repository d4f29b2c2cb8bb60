/*
 * Routes help requests to the current model's window and shop requests to the replaceable opener.
 */
#include "panel/controlpanel.h"

#include <QDesktopServices>

namespace kq {

QUrl ShopPageAddress() { return QUrl(QStringLiteral(KQ_SHOP_URL)); }
QUrl UpdatePageAddress() { return QUrl(QStringLiteral(KQ_UPDATE_URL)); }

ControlPanel::ControlPanel(const PanelContext& shared, UrlOpener openUrl)
    : context(shared), openUrl_(std::move(openUrl)) {
  // Calling an empty std::function throws; filling it here lets OpenShopPage call without a check.
  if (!openUrl_) openUrl_ = [](const QUrl& url) { QDesktopServices::openUrl(url); };
}

void ControlPanel::ShowHelpWindow() { help.ShowHelpWindow(context.model()); }

void ControlPanel::OpenShopPage() { openUrl_(ShopPageAddress()); }

}  // namespace kq
