# The agent's main window drawn by a plain Tcl script: the same frames, header with logo and title, the
# two rounded cards with their 50-pixel strips, the eleven status rows with their icons and the eight
# rounded buttons redrawn on every <Configure>, the same colours and fonts and the same 10 Hz pointer
# poll. What Tk itself costs for this window, without any of the agent's code.
# Usage: wish8.6 main_window.tcl LOGO.png
ttk::style theme use clam
set logo_file [lindex $argv 0]
# A character outside the Basic Multilingual Plane, from its code point: handed to Tk as UTF-8, the way the
# agent hands its texts over (a \U escape of Tcl 8.6 does not reach the emoji font).
proc e {hex} {
  set cp [expr {"0x$hex"}]
  encoding convertfrom utf-8 [binary format c4 [list [expr {0xF0 | ($cp >> 18)}] [expr {0x80 | (($cp >> 12) & 0x3F)}] \
    [expr {0x80 | (($cp >> 6) & 0x3F)}] [expr {0x80 | ($cp & 0x3F)}]]]
}
array set c {
  bg #232430 card_bg #454650 border #737379 primary #393944 success #2ec4b6 warning #d89904
  text #ffffff text_light #9c9ca1 danger #ff6f59
}
wm title . "Photobooth Quorvel"
. configure -background $c(bg)

proc rounded_points {x1 y1 x2 y2 r} {
  set r [expr {max(0, min($r, ($x2 - $x1) / 2.0, ($y2 - $y1) / 2.0))}]
  list [expr {$x1 + $r}] $y1 [expr {$x2 - $r}] $y1 $x2 $y1 $x2 [expr {$y1 + $r}] $x2 [expr {$y2 - $r}] $x2 $y2 \
    [expr {$x2 - $r}] $y2 [expr {$x1 + $r}] $y2 $x1 $y2 $x1 [expr {$y2 - $r}] $x1 [expr {$y1 + $r}] $x1 $y1 \
    [expr {$x1 + $r}] $y1
}
proc rounded {canvas x1 y1 x2 y2 r args} {
  $canvas create polygon {*}[rounded_points $x1 $y1 $x2 $y2 $r] -smooth 1 -splinesteps 24 {*}$args
}

proc card {parent title} {
  global c
  frame $parent.card -background $c(bg)
  pack $parent.card -fill both -expand 1
  canvas $parent.card.canvas -background $c(bg) -highlightthickness 0 -borderwidth 0
  pack $parent.card.canvas -fill both -expand 1
  set body $parent.card.canvas.body
  frame $body -background $c(card_bg)
  set id [$parent.card.canvas create window 0 0 -window $body -anchor nw]
  bind $parent.card.canvas <Configure> [list card_configure $parent.card.canvas $id %w %h]
  frame $body.strip -background $c(primary) -height 50
  pack $body.strip -fill x
  pack propagate $body.strip 0
  label $body.strip.title -text $title -font {{Segoe UI} 14 bold} -background $c(primary) -foreground white
  pack $body.strip.title -pady 12 -padx 20
  frame $body.content -background $c(card_bg)
  pack $body.content -fill both -expand 1 -padx 24 -pady 24
  return $body.content
}
proc card_configure {canvas id w h} {
  global c
  $canvas itemconfigure $id -width $w -height $h
  $canvas delete card
  rounded $canvas 2 2 [expr {$w - 2}] [expr {$h - 2}] [expr {min(26, max(4, $h / 2))}] \
    -fill $c(card_bg) -outline $c(border) -width 2 -tags card
}

proc button_new {path text bg border} {
  global c
  set height [expr {max(58, [font metrics {{Segoe UI} 12 bold} -linespace] + 28)}]
  canvas $path -highlightthickness 0 -borderwidth 0 -background $c(card_bg) -height $height -cursor hand2
  bind $path <Configure> [list button_draw $path $text $bg $border]
}
proc button_draw {path text bg border} {
  $path delete all
  set w [winfo width $path]
  set h [winfo height $path]
  set r [expr {min(22, max(4, $h / 2))}]
  rounded $path 1 1 [expr {$w - 1}] [expr {$h - 1}] $r -fill $bg -outline "" -tags btn-bg
  rounded $path 1 1 [expr {$w - 1}] [expr {$h - 1}] $r -fill "" -outline $border -width 1 -tags btn-border
  $path create text [expr {26 + $r / 3.0}] [expr {$h / 2.0}] -text $text -font {{Segoe UI} 12 bold} -fill white \
    -anchor w -justify left -tags btn-text
}

frame .main -background $c(bg)
pack .main -fill both -expand 1 -padx 20 -pady 20
frame .main.header -background $c(bg)
pack .main.header -pady {0 10} -fill x
frame .main.header.logo_title -background $c(bg)
pack .main.header.logo_title -expand 1 -anchor center
label .main.header.logo_title.title -text "| Photobooth Control Center" -font {{Segoe UI} 18} \
  -background $c(bg) -foreground $c(text)
pack .main.header.logo_title.title -side left -anchor w
if {[file exists $logo_file]} {
  image create photo logo -format png -file $logo_file
  label .main.header.logo_title.logo_label -image logo -background $c(bg)
  pack .main.header.logo_title.logo_label -side left -padx {0 10} -before .main.header.logo_title.title
}
frame .main.content -background $c(bg)
pack .main.content -fill both -expand 1

frame .main.content.left -background $c(bg)
pack .main.content.left -side left -fill both -expand 1 -padx {0 20}
set status [card .main.content.left "[e 1F4CA] System Status"]
set rows [list \
  "\u2139\uFE0F" "Reporting Status:" [e 1F4BB] "Photobooth Name:" [e 1F310] "Network:" \
  "\u23F1\uFE0F" "Uptime:" "[e 1F5A8]\uFE0F" "Prints (since start):" "[e 1F5A8]\uFE0F" "Prints (total):" \
  [e 1F4F8] "Sessions (since start):" [e 1F4F8] "Sessions (total):" [e 1F4E6] "Consumable Info:" \
  [e 1F552] "Last Report:" "[e 1F3F7]\uFE0F" "Version:"]
set i 0
foreach {icon name} $rows {
  set row $status.row$i
  frame $row -background $c(card_bg)
  pack $row -fill x -pady 10
  label $row.icon -text $icon -font {{Segoe UI Emoji} 16} -background $c(card_bg) -foreground $c(text_light) \
    -anchor center -width 2
  pack $row.icon -side left -padx {0 6}
  label $row.name -text $name -font {{Segoe UI} 11} -background $c(card_bg) -foreground $c(text_light)
  pack $row.name -side left
  label $row.value -text "-" -font {{Segoe UI} 11 bold} -background $c(card_bg) -foreground $c(text)
  pack $row.value -side left -padx {10 0}
  incr i
}

frame .main.content.right -background $c(bg)
pack .main.content.right -side right -fill both -expand 1 -padx {20 0}
set actions [card .main.content.right "\u26A1 Quick Access"]
# The border is the fill shaded by -0.3, as the agent computes it.
foreach {key text color border} [list \
    btn_photobooth_start "[e 1F4F8] Start Photobooth" $c(success) #20897f \
    btn_wifi_connect "[e 1F4F6] Wi-Fi Connection" $c(primary) #27272f \
    btn_captive_portal "[e 1F310] Wi-Fi Sign-in" $c(primary) #27272f \
    btn_internet_test "[e 1F4E1] Test Internet" $c(primary) #27272f \
    btn_remote_support "[e 1F6E0]\uFE0F Remote Support" $c(warning) #976b02 \
    btn_switch_language "[e 1F30D] Change Language" $c(text_light) #6d6d70 \
    btn_help_contact "[e 1F4DE] Help / Contact" $c(text_light) #6d6d70] {
  button_new $actions.$key $text $color $border
  pack $actions.$key -fill x -pady 10 -padx 40
}
button_new $actions.btn_service_menu "[e 1F6E0]\uFE0F Service Menu" $c(primary) #27272f
pack $actions.btn_service_menu -side bottom -fill x -pady 10 -padx 40

proc poll {} {
  winfo pointerxy .
  after 100 poll
}
after 100 poll
