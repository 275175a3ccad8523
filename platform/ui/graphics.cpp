/*
 * Looks up a module's bitmap record by id and turns it into a Bitmap value, fixing the grey
 * replacement to the button-face colour at the moment of loading.
 */
#include "platform/ui/graphics.h"

#include "platform/ui/front_end.h"

namespace platform::ui {

const BitmapResource* ResourceModule::FindBitmap(int id) const {
  for (const BitmapResource& b : bitmaps) {
    if (b.id == id) return &b;
  }
  return nullptr;
}

std::optional<Bitmap> LoadMappedBitmap(HInstance module, int id) {
  const BitmapResource* resource = module ? module->FindBitmap(id) : nullptr;
  // Id 0 is refused even if a resource carries it, because a Bitmap with id 0 means no bitmap.
  if (!resource || id == 0) return std::nullopt;
  return Bitmap{resource->id, resource->width, resource->height,
                CurrentFrontEnd().SysColor(COLOR_BTNFACE), resource->art};
}

}  // namespace platform::ui
