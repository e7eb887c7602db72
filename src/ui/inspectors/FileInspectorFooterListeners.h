#pragma once
// What a file inspector pane adopts to use one of the host's footer bars:
// the single-button bar (primary button) or the two-button bar (primary
// and secondary). The pane returns the bar from its footerView(); the host
// forwards the buttons' clicks to the pane shown.
namespace pelorin {

class FileInspectorSharedFooterListener {
public:
    virtual ~FileInspectorSharedFooterListener() = default;
};

class FileInspectorSingleButtonFooterListener : public FileInspectorSharedFooterListener {
public:
    virtual void didPressPrimaryFooterButton() = 0;
};

class FileInspectorDualButtonFooterListener : public FileInspectorSingleButtonFooterListener {
public:
    virtual void didPressSecondaryFooterButton() = 0;
};

}  // namespace pelorin
