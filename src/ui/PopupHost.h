#pragma once
// What a popup needs of the screen it shows on: the overlay it sits on and the content it
// shrinks while it is shown. The screen base is the one host; the widget kit knows no screen.
namespace platform {
class ImageView;
class Layer;
}

class PopupHost {
public:
    // The overlay above everything that carries the popups; made on first use.
    virtual platform::ImageView* getOverlayLayer() = 0;
    // The overlay if it has been made, null otherwise; looking does not make it.
    virtual platform::ImageView* findOverlayLayer() const = 0;
    // The screen's content, which a popup shrinks and gives back.
    virtual platform::Layer* getLayer() const = 0;
    // The content's scale when no popup is showing.
    virtual float getLayerRestScale() const = 0;

protected:
    ~PopupHost() = default;
};
