# The interface glyphs come from the published Lucide set (npm package
# lucide-static, ISC licence), installed by scripts/deps.sh into
# ZELTO_DEPS_DIR; nothing of it is committed. scripts/deps.sh reads the
# version from the line below.
set(ZELTO_LUCIDE_VERSION "1.87.0")

# Icon case (ZEIcon) -> Lucide file name. The asset of a case is
# "ZELucide" followed by the case name with a capital first letter.
set(ZELTO_LUCIDE_ICONS
    search             search
    scanText           scan-text
    languages          languages
    messageQuestion    message-circle-question-mark
    command            command
    history            rotate-ccw-clock
    clock              clock
    sparkles           sparkles
    circleAlert        circle-alert
    refresh            refresh-cw
    settings           settings
    arrowLeftRight     arrow-left-right
    close              x
    triangleAlert      triangle-alert
    arrowUp            arrow-up
    copy               copy
    trash              trash
    sliders            sliders-horizontal
    serverCog          server-cog
    wandSparkles       wand-sparkles
    info               info
    eye                eye
    eyeOff             eye-off
    plus               plus
    chevronDown        chevron-down
    volume             volume-2
    image              image
    alignLeft          text-align-start
    pointer            pointer
    panels             panels-top-left
    clipboard          clipboard
    check              check
)
