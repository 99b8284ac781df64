#include "MainWindow.h"

#include "AreaAverage.h"
#include "Design.h"
#include "Embedded.h"
#include "ImageButtons.h"
#include "ResourceTable.h"

namespace
{
/** Group headings of the selector, each added just before the response it names. */
struct SelectorHeading
{
    const char* fileName;
    const char* heading;
};

constexpr SelectorHeading selectorHeadings[] {
    { "202W.wav", "RIPPLE" },
    { "Great British Hawk.wav", "CASCADE" },
    { "'63 Dark Spring II.wav", "SPLASH" },
    { "HR-12 (Wide Chorus).wav", "SPRINGY" },
    { "Great British Spring (Flanged).wav", "TORRENT" },
};
} // namespace

MainWindow::MainWindow (AudioPluginAudioProcessor& processor)
    : audioProcessor (processor),
      background ("background_png", 1),
      ioKnobStyle ("input_output_slider_png"),
      mixKnobStyle ("main_slider_png"),
      smallKnobStyle1 ("small_slider1_png"),
      smallKnobStyle2 ("small_slider2_png"),
      smallKnobStyle3 ("small_slider3_png"),
      smallKnobStyle4 ("small_slider4_png"),
      presetBoxStyle ("preset_dropdown_png"),
      bypassButton (embedded::image ("bypass_button_png"), true, false),
      modulationButton (embedded::image ("modulation_button_png"), true, false),
      hifiSwitch (embedded::image ("switch_png"), true, false),
      saveIcon (embedded::image ("save_icon_png")),
      deleteIcon (embedded::image ("delete_icon_png")),
      presetLeftImage (embedded::image ("preset_left_button_png")),
      presetRightImage (embedded::image ("preset_right_button_png")),
      irUpImage (embedded::image ("reverb_arrow_up_png")),
      irDownImage (embedded::image ("reverb_arrow_down_png")),
      inputMeter (processor.inputLevelLeft, processor.inputLevelRight),
      outputMeter (processor.outputLevelLeft, processor.outputLevelRight),
      presetManager (&processor.presetManager),
      inputClip (processor.inputLevelLeft, processor.inputLevelRight),
      outputClip (processor.outputLevelLeft, processor.outputLevelRight)
{
    auto& state = audioProcessor.parameters;
    attachControls();
    addChildren();

    // Follow the state tree: presets and host restores replace it.
    state.state.addListener (this);

    presetBox.setColour (juce::ComboBox::textColourId, juce::Colours::black);
    irBox.setColour (juce::ComboBox::textColourId, juce::Colours::black);
    irBox.setJustificationType (juce::Justification::centred);

    // The preset windows, hidden, above everything else.
    addChildComponent (saveWindow);
    addChildComponent (deleteWindow);

    applyLooks();
    fillResponseSelector();

    // The preset bar shows the current preset, loading nothing.
    presetBox.setJustificationType (juce::Justification::centred);
    presetBox.setTextWhenNoChoicesAvailable ("NO PRESET FOUND");
    presetBox.setTextWhenNothingSelected ("NO PRESET SELECTED");
    fillPresetList (PresetSelection::current);

    installCallbacks();

    for (auto& [knob, id] : knobs())
        knob->setComponentID (id);
    nameForScreenReaders();

    // The selector starts on the state's response, or on the default one: its change
    //     handler then records and loads it.
    if (state.state.hasProperty (AudioPluginAudioProcessor::selected_ir))
        valueTreeRedirected (state.state);
    else
        irBox.setSelectedItemIndex (AudioPluginAudioProcessor::defaultImpulseResponse, juce::sendNotificationAsync);
}

void MainWindow::attachControls()
{
    auto& state = audioProcessor.parameters;
    // Attachments: each control takes its parameter's range, default and text.
    bypassAttachment = std::make_unique<ButtonAttachment> (state, "Bypass", bypassButton);
    modulateAttachment = std::make_unique<ButtonAttachment> (state, "Modulate", modulationButton);
    hifiAttachment = std::make_unique<ButtonAttachment> (state, "HiFi", hifiSwitch);
    inputGainAttachment = std::make_unique<SliderAttachment> (state, "Input Gain", inputGainSlider);
    outputGainAttachment = std::make_unique<SliderAttachment> (state, "Output Gain", outputGainSlider);
    mixAttachment = std::make_unique<SliderAttachment> (state, "Mix", mixSlider);
    decayAttachment = std::make_unique<SliderAttachment> (state, "Decay", decaySlider);
    preDelayAttachment = std::make_unique<SliderAttachment> (state, "Pre Delay", preDelaySlider);
    driveAttachment = std::make_unique<SliderAttachment> (state, "Drive", driveSlider);
    lowpassAttachment = std::make_unique<SliderAttachment> (state, "Lowpass", lowpassSlider);
    highpassAttachment = std::make_unique<SliderAttachment> (state, "Highpass", highpassSlider);

}

void MainWindow::addChildren()
{
    // Children, later ones on top.
    addAndMakeVisible (bypassButton);
    addAndMakeVisible (deleteButton);
    addAndMakeVisible (modulationButton);
    addAndMakeVisible (saveButton);
    addChildComponent (versionLabel);
    addAndMakeVisible (versionToggle);
    versionToggle.setAlpha (0.0f); // invisible, yet it takes the clicks on the logo
    versionLabel.setFont (mixKnobStyle.textFont);
    versionLabel.setJustificationType (juce::Justification::centred);
    versionLabel.setInterceptsMouseClicks (false, false);
    // The dark grey of the face's captions: legible on the silver panel.
    versionLabel.setColour (juce::Label::textColourId, juce::Colour (0xff2b2d2c));
    for (auto* child : std::initializer_list<juce::Component*> {
             &presetLeftButton, &presetRightButton, &inputGainSlider, &outputGainSlider, &inputMeter, &outputMeter,
             &presetBox, &irBox, &inputClip, &outputClip, &mixSlider, &decaySlider, &preDelaySlider, &driveSlider,
             &highpassSlider, &lowpassSlider, &hifiSwitch, &irUpButton, &irDownButton })
        addAndMakeVisible (child);

    // Over the response's display, where the name stands, in its font (the name gives way while
    // it shows): hidden until a file says something.
    addChildComponent (fileMessage);
    fileMessage.setInterceptsMouseClicks (false, false);
    fileMessage.setJustificationType (juce::Justification::centred);
    fileMessage.setMinimumHorizontalScale (0.6f);
    fileMessage.setColour (juce::Label::textColourId, juce::Colours::black);

}

void MainWindow::applyLooks()
{
    inputGainSlider.setLookAndFeel (&ioKnobStyle);
    outputGainSlider.setLookAndFeel (&ioKnobStyle);
    mixSlider.setLookAndFeel (&mixKnobStyle);
    decaySlider.setLookAndFeel (&smallKnobStyle1);
    preDelaySlider.setLookAndFeel (&smallKnobStyle2);
    driveSlider.setLookAndFeel (&smallKnobStyle3);
    highpassSlider.setLookAndFeel (&smallKnobStyle4);
    lowpassSlider.setLookAndFeel (&smallKnobStyle1);
    presetBox.setLookAndFeel (&presetBoxStyle);
    irBox.setLookAndFeel (&irBoxStyle);

    // Value bubbles while a knob is dragged.
    for (auto& [knob, id] : knobs())
        knob->setPopupDisplayEnabled (true, false, this, 2000);

    // Icons: half opacity under the mouse, a quarter while pressed.
    setDimmingImage (saveButton, saveIcon);
    setDimmingImage (deleteButton, deleteIcon);
    setDimmingImage (presetLeftButton, presetLeftImage);
    setDimmingImage (presetRightButton, presetRightImage);
    setDimmingImage (irUpButton, irUpImage);
    setDimmingImage (irDownButton, irDownImage);

}

void MainWindow::fillResponseSelector()
{
    // The selector: every impulse response of the resource table, in table order, grouped.
    irBox.clear (juce::dontSendNotification);
    irList.clear();
    for (const int i : ResourceTable::responseEntries())
    {
        const auto* name = BinaryData::namedResourceList[i];
        const juce::String fileName (BinaryData::getNamedResourceOriginalFilename (name));

        for (const auto& heading : selectorHeadings)
        {
            if (fileName == heading.fileName)
            {
                irBox.addSectionHeading (heading.heading);
                irBox.addSeparator();
            }
        }
        irBox.addItem (fileName.trimCharactersAtEnd (".wav"), i);
        irList.emplace_back (name);
    }

    // A player's own response, once the state holds one, and the way to bring one.
    irBox.addSeparator();
    // Named as the bank's entries are, without the extension.
    if (const auto name = audioProcessor.responseFileName())
    {
        const auto shown = name->upToLastOccurrenceOf (".", false, false);
        irBox.addItem (shown.isNotEmpty() ? shown : juce::String ("OWN FILE"), fileItemId);
    }
    irBox.addItem (juce::String::fromUTF8 ("LOAD FILE\u2026"), loadItemId);
}

void MainWindow::selectResponseEntry (int entry)
{
    if (entry >= (int) irList.size())
        irBox.setSelectedId (fileItemId, juce::sendNotificationAsync);
    else
        irBox.setSelectedItemIndex (entry, juce::sendNotificationAsync);
}

int MainWindow::responseEntryCount() const
{
    return (int) irList.size() + (audioProcessor.responseFileName().has_value() ? 1 : 0);
}

void MainWindow::showFileMessage (const juce::String& text)
{
    const auto show = [this] (bool visible)
    {
        fileMessage.setVisible (visible);
        irBox.setColour (juce::ComboBox::textColourId, visible ? juce::Colours::transparentBlack : juce::Colours::black);
    };
    fileMessage.setText (text, juce::dontSendNotification);
    show (text.isNotEmpty());
    // The message stays until the next one or a few seconds have passed, whichever comes first.
    fileMessageTimeout.onTimeout = [show] { show (false); };
    fileMessageTimeout.startTimer (6000);
}

void MainWindow::loadResponseFile (const juce::File& file)
{
    // Read and checked off the message thread; played once it is back here.
    showFileMessage ("LOADING " + file.getFileName() + juce::String::fromUTF8 ("\u2026"));
    const int request = ++fileRequests;
    juce::Thread::launch ([safeThis = SafePointer<MainWindow> (this), file, request]
    {
        auto loaded = std::make_shared<ResponseFiles::Loaded> (ResponseFiles::load (file));
        juce::MessageManager::callAsync ([safeThis, loaded, file, request]
        {
            if (safeThis != nullptr && request == safeThis->fileRequests)
                safeThis->showLoaded (*loaded, file);
        });
    });
}

void MainWindow::showLoaded (const ResponseFiles::Loaded& loaded, const juce::File& file)
{
    const auto choice = audioProcessor.playLoadedResponse (loaded);
    if (choice.problem.isNotEmpty())
    {
        // Nothing changed: the selector goes back to what plays.
        selectImpulseResponse (audioProcessor.parameters.state.hasProperty (AudioPluginAudioProcessor::selected_ir)
                                   ? (int) audioProcessor.parameters.state[AudioPluginAudioProcessor::selected_ir]
                                   : playingImpulseResponse());
        showFileMessage (choice.problem);
        return;
    }
    showFileMessage (choice.notice.isNotEmpty() ? file.getFileName() + ": " + choice.notice : juce::String());
}

void MainWindow::chooseResponseFile()
{
    // The folder used last in this process, else the held file's, else the home folder.
    static juce::File lastFolder;
    auto start = lastFolder;
    if (! start.isDirectory())
        if (const auto file = audioProcessor.responseFile())
            start = juce::File::isAbsolutePath (file->path) ? juce::File (file->path).getParentDirectory() : juce::File();
    if (! start.isDirectory())
        start = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    fileChooser = std::make_unique<juce::FileChooser> ("Load an impulse response", start, "*.wav;*.aif;*.aiff;*.flac");
    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [safeThis = SafePointer<MainWindow> (this)] (const juce::FileChooser& chooser)
    {
        if (safeThis == nullptr)
            return;
        const auto file = chooser.getResult();
        if (file == juce::File())
        {
            safeThis->selectImpulseResponse (-1);
            return;
        }
        lastFolder = file.getParentDirectory();
        safeThis->loadResponseFile (file);
    });
}

bool MainWindow::isInterestedInFileDrag (const juce::StringArray& files)
{
    return files.size() == 1;
}

void MainWindow::filesDropped (const juce::StringArray& files, int, int)
{
    if (files.size() == 1)
        loadResponseFile (juce::File (files[0]));

}

void MainWindow::nameForScreenReaders()
{
    // Names for screen readers; nothing on the face changes.
    for (auto& [knob, id] : knobs())
        knob->setTitle (id);
    bypassButton.setTitle ("Bypass");
    modulationButton.setTitle ("Modulate");
    hifiSwitch.setTitle ("HiFi");
    presetBox.setTitle ("Preset");
    presetLeftButton.setTitle ("Previous preset");
    presetRightButton.setTitle ("Next preset");
    saveButton.setTitle ("Save preset");
    deleteButton.setTitle ("Delete preset");
    irBox.setTitle ("Impulse response");
    irUpButton.setTitle ("Previous impulse response");
    irDownButton.setTitle ("Next impulse response");
    inputMeter.setTitle ("Input level");
    outputMeter.setTitle ("Output level");
    inputClip.setTitle ("Input clip");
    outputClip.setTitle ("Output clip");
    versionToggle.setTitle ("Version");

}

MainWindow::~MainWindow()
{
    audioProcessor.parameters.state.removeListener (this);
    for (auto& [knob, id] : knobs())
        knob->setLookAndFeel (nullptr);
    presetBox.setLookAndFeel (nullptr);
    irBox.setLookAndFeel (nullptr);
}

std::vector<std::pair<juce::Slider*, const char*>> MainWindow::knobs()
{
    return { { &inputGainSlider, "Input Gain" }, { &outputGainSlider, "Output Gain" }, { &decaySlider, "Decay" },
             { &mixSlider, "Mix" },              { &preDelaySlider, "Pre Delay" },      { &lowpassSlider, "Lowpass" },
             { &highpassSlider, "Highpass" },    { &driveSlider, "Drive" } };
}

void MainWindow::paint (juce::Graphics& g)
{
    // The picture is kept resampled for the scale the window is shown at: drawing it is a copy.
    background.drawFrame (g, 0, {}, *this);
}

void MainWindow::prefetchPictures (float physicalScale)
{
    // The largest pictures first: the decoders take them in the order asked for when tied.
    auto knob = [physicalScale] (const auto& style, juce::Slider& slider)
    { style.strip.prefetch (style.frameIndex ((float) slider.valueToProportionOfLength (slider.getValue())), physicalScale); };
    knob (mixKnobStyle, mixSlider);
    background.prefetch (0, physicalScale);
    knob (smallKnobStyle1, decaySlider);
    knob (smallKnobStyle1, lowpassSlider);
    knob (smallKnobStyle2, preDelaySlider);
    knob (smallKnobStyle3, driveSlider);
    knob (smallKnobStyle4, highpassSlider);
    knob (ioKnobStyle, inputGainSlider);
    knob (ioKnobStyle, outputGainSlider);
    presetBoxStyle.strip.prefetch (0, physicalScale);
    inputMeter.prefetchPictures (physicalScale);
    outputMeter.prefetchPictures (physicalScale);
}

void MainWindow::resized()
{
    bypassButton.setBounds (design::main::bypassButton);
    modulationButton.setBounds (design::main::modulationButton);
    presetBox.setBounds (design::main::presetBox);
    presetLeftButton.setBounds (design::main::presetLeftButton);
    presetRightButton.setBounds (design::main::presetRightButton);
    saveButton.setBounds (design::main::saveButton);
    deleteButton.setBounds (design::main::deleteButton);
    mixSlider.setBounds (design::main::mixSlider);
    hifiSwitch.setBounds (design::main::hifiSwitch);
    irBox.setBounds (design::main::irBox);
    fileMessage.setBounds (design::main::fileMessage);
    fileMessage.setFont (irBoxStyle.getComboBoxFont (irBox).withHeight (design::menu::fontHeight * 0.8f));
    irUpButton.setBounds (design::main::irUpButton);
    irDownButton.setBounds (design::main::irDownButton);
    decaySlider.setBounds (design::main::decaySlider);
    preDelaySlider.setBounds (design::main::preDelaySlider);
    driveSlider.setBounds (design::main::driveSlider);
    highpassSlider.setBounds (design::main::highpassSlider);
    lowpassSlider.setBounds (design::main::lowpassSlider);
    versionLabel.setBounds (design::main::versionLabel);
    inputGainSlider.setBounds (design::main::inputGainSlider);
    outputGainSlider.setBounds (design::main::outputGainSlider);
    versionToggle.setBounds (design::main::versionToggle);
    inputMeter.setBounds (design::main::inputMeter);
    outputMeter.setBounds (design::main::outputMeter);
    inputClip.setBounds (design::main::inputClip);
    outputClip.setBounds (design::main::outputClip);
    saveWindow.setBounds (getLocalBounds());
    deleteWindow.setBounds (getLocalBounds());
}

//==============================================================================
void MainWindow::fillPresetList (PresetSelection selection)
{
    if (presetBox.getNumItems() > 0)
        presetBox.clear (juce::dontSendNotification);

    using Manager = Utilities::PresetManager;
    presetBox.addItem (Manager::initializePresetName, 1);
    presetBox.addSectionHeading ("FACTORY PRESETS");

    // The initial preset ships among the factory presets, yet it is offered once, at the top.
    auto factoryNames = Manager::getAllFactoryPresetNames();
    factoryNames.removeString (Manager::initializePresetName);
    const auto userNames = Manager::getAllUserPresetNames();

    presetBox.addItemList (factoryNames, 2);
    presetBox.addSeparator();
    presetBox.addSectionHeading ("USER PRESETS");
    firstUserPresetId = factoryNames.size() + 3;
    presetBox.addItemList (userNames, firstUserPresetId);

    if (selection == PresetSelection::current)
        showCurrentPreset();
    else
        presetBox.setSelectedItemIndex (-1, juce::sendNotificationAsync);
}

void MainWindow::showCurrentPreset()
{
    // An entry of the name that is already selected stays so (the user entry of a name a factory
    // preset shares); otherwise the first entry of the name, and for a name the list lacks, or
    // none, INITIALIZE. Nothing is loaded.
    const auto name = presetManager->getCurrentPresetName();
    if (presetBox.getSelectedItemIndex() >= 0 && presetBox.getText() == name)
        return;
    int index = 0;
    for (int i = 1; i < presetBox.getNumItems() && index == 0; ++i)
        if (presetBox.getItemText (i) == name)
            index = i;
    presetBox.setSelectedItemIndex (index, juce::dontSendNotification);
}

int MainWindow::nextItem (int selected, int count) noexcept
{
    const int next = selected + 1;
    return next >= count ? 0 : next;
}

int MainWindow::previousItem (int selected, int count) noexcept
{
    return selected > 0 ? selected - 1 : count - 1;
}

void MainWindow::selectImpulseResponse (int index)
{
    // While the player's file plays, the selector shows it, whatever "SelectedIR" names.
    if (audioProcessor.responseFilePlays())
    {
        irBox.setSelectedId (fileItemId, juce::dontSendNotification);
        return;
    }
    // A state may name a response the bank does not have; the processor then keeps playing the
    // one it has, so the selector stays on that one rather than going blank.
    if (index < 0 || index >= (int) irList.size())
        index = playingImpulseResponse();
    irBox.setSelectedItemIndex (index, juce::sendNotificationAsync);
}

int MainWindow::playingImpulseResponse() const
{
    if (const auto& playing = audioProcessor.loadedImpulseResponse)
        for (size_t i = 0; i < irList.size(); ++i)
            if (irList[i].data == playing->data)
                return (int) i;
    return AudioPluginAudioProcessor::defaultImpulseResponse;
}

void MainWindow::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    if (parent == audioProcessor.parameters.state && child.hasType (StateKeys::responseFile)
        && juce::MessageManager::existsAndIsCurrentThread())
    {
        fillResponseSelector();
        selectImpulseResponse ((int) parent[AudioPluginAudioProcessor::selected_ir]);
    }
}

void MainWindow::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index)
{
    valueTreeChildAdded (parent, child);
    juce::ignoreUnused (index);
}

void MainWindow::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (tree.hasType (StateKeys::responseFile) && tree.getParent() == audioProcessor.parameters.state
        && juce::MessageManager::existsAndIsCurrentThread())
    {
        if (property == StateKeys::fileAudio || property == StateKeys::fileName)
            fillResponseSelector();
        selectImpulseResponse ((int) audioProcessor.parameters.state[AudioPluginAudioProcessor::selected_ir]);
        return;
    }
    // A host automating the response records it here too (on the message thread).
    if (property == AudioPluginAudioProcessor::selected_ir && tree == audioProcessor.parameters.state
        && juce::MessageManager::existsAndIsCurrentThread())
        selectImpulseResponse ((int) tree[AudioPluginAudioProcessor::selected_ir]);
}

void MainWindow::valueTreeRedirected (juce::ValueTree& tree)
{
    const int index = (int) tree[AudioPluginAudioProcessor::selected_ir];

    // A host may restore its state from any thread; the selector is only touched on the
    // message thread, and not at all once this window is gone.
    const bool onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
    if (onMessageThread)
    {
        fillResponseSelector();
        selectImpulseResponse (index);
    }

    // The preset bar follows too (a host choosing one of its presets), once the name that came
    // with the tree is current: a preset load names it only after replacing the tree.
    juce::MessageManager::callAsync ([safeThis = SafePointer<MainWindow> (this), index, onMessageThread]
    {
        if (safeThis == nullptr)
            return;
        if (! onMessageThread)
        {
            safeThis->fillResponseSelector();
            safeThis->selectImpulseResponse (index);
        }
        safeThis->showCurrentPreset();
    });
}

void MainWindow::savePreset()
{
    using Manager = Utilities::PresetManager;

    // Spaces at either end cannot be seen in the list, so "Plate " would look like "Plate".
    const auto name = saveWindow.nameEditor.getText().trim();
    switch (Manager::checkUserPresetName (name))
    {
        case Manager::NameProblem::none:
            break;
        case Manager::NameProblem::blank:
            saveWindow.showSaveFailure ("Type a name: letters, digits, spaces, - or _.");
            saveWindow.nameEditor.grabKeyboardFocus();
            return;
        case Manager::NameProblem::tooLong:
            saveWindow.showSaveFailure ("A name can be at most " + juce::String (Manager::maxNameBytes) + " characters long.");
            return;
        case Manager::NameProblem::factoryName:
            // A user preset of a factory preset's name would load the factory one, or hide it.
            saveWindow.showSaveFailure (SaveWindow::quoted (name) + " is a factory preset. Choose another name.");
            return;
        case Manager::NameProblem::untrimmed:
        case Manager::NameProblem::leadsElsewhere:
            saveWindow.showSaveFailure ("This name cannot be used. Choose another name.");
            return;
    }

    // The field drops what a name cannot hold, so "My Plate!" comes out as an existing "My Plate":
    // an existing user preset is only replaced on a second save of the same name.
    if (Manager::userPresetExists (name) && ! saveWindow.isReplaceConfirmed (name))
    {
        saveWindow.askToReplace (name);
        return;
    }

    if (! presetManager->savePreset (name))
    {
        // The window stays open with the typed name, so the user can try again elsewhere.
        const auto folder = Manager::userPresetDirectory();
        const auto cause = presetManager->getLastSaveError();
        saveWindow.showSaveFailure ("Not saved: " + folder.getFullPathName()
                                    + (folder.isDirectory() && ! folder.hasWriteAccess() ? " is not writable" : " cannot be written")
                                    + (cause.isNotEmpty() ? " (" + cause + ")." : juce::String (".")));
        return;
    }

    fillPresetList (PresetSelection::current);
    saveWindow.nameEditor.clear();
    saveWindow.setVisible (false);
}

void MainWindow::installCallbacks()
{
    presetBox.onChange = [this]
    {
        // Entries above the user part name factory presets, whatever the user folder holds.
        using Origin = Utilities::PresetManager::Origin;
        if (presetBox.getSelectedItemIndex() != -1)
            presetManager->loadPreset (presetBox.getText(), presetBox.getSelectedId() < firstUserPresetId ? Origin::factory : Origin::user);
    };

    saveButton.onClick = [this] { saveWindow.setVisible (true); };
    saveWindow.confirmButton.onClick = [this] { savePreset(); };
    saveWindow.cancelButton.onClick = [this] { saveWindow.setVisible (false); };

    presetRightButton.onClick = [this]
    {
        presetBox.setSelectedItemIndex (nextItem (presetBox.getSelectedItemIndex(), presetBox.getNumItems()),
                                        juce::sendNotificationAsync);
    };
    presetLeftButton.onClick = [this]
    {
        presetBox.setSelectedItemIndex (previousItem (presetBox.getSelectedItemIndex(), presetBox.getNumItems()),
                                        juce::sendNotificationAsync);
    };

    deleteButton.onClick = [this]
    {
        const auto name = presetManager->getCurrentPresetName();
        // A user preset saved before factory names were refused may share its name with a
        // top-level factory preset: picked from the user part of the list, it can be deleted.
        const bool userEntryPicked = presetBox.getSelectedId() >= firstUserPresetId && presetBox.getText() == name
                                     && Utilities::PresetManager::userPresetExists (name);
        if (name.isEmpty() || (! userEntryPicked && Utilities::PresetManager::isFactoryPresetFile (name)))
            return;
        deleteWindow.setVisible (true);
        deleteWindow.nameLabel.setText (name, juce::sendNotificationSync);
    };
    deleteWindow.confirmButton.onClick = [this]
    {
        presetManager->deletePreset (presetManager->getCurrentPresetName());
        fillPresetList (PresetSelection::none);
        deleteWindow.setVisible (false);
    };
    deleteWindow.cancelButton.onClick = [this] { deleteWindow.setVisible (false); };

    versionToggle.onClick = [this] { versionLabel.setVisible (versionToggle.getToggleState()); };

    irDownButton.onClick = [this]
    {
        selectResponseEntry (nextItem (irBox.getSelectedItemIndex(), responseEntryCount()));
    };
    irUpButton.onClick = [this]
    {
        selectResponseEntry (previousItem (irBox.getSelectedItemIndex(), responseEntryCount()));
    };

    irBox.onChange = [this]
    {
        if (irBox.getSelectedId() == loadItemId)
        {
            chooseResponseFile();
            return;
        }
        if (irBox.getSelectedId() == fileItemId)
        {
            audioProcessor.playResponseFile();
            return;
        }
        const int index = irBox.getSelectedItemIndex();
        if (index < 0 || index >= (int) irList.size())
            return;
        // Returns at once: the response is prepared off this thread and comes in without a gap.
        audioProcessor.selectResponse (index);
    };
}
