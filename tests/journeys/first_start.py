#!/usr/bin/env python3
"""A coach's first day: from the first start of the program to a project that is all there the next day.

Agreement, Welcome, New Project from a video (named and placed), tagging with the factory tag window
by clicks and hotkeys (a toggle left on across a backward seek), a trim, a renamed row, tags added to
the stack by key and by drag, a split, a stop frame with drawings that outlive the 1-3 keys and a label
whose typing Escape ends (the text stays), a title card, a note, a presentation stepped through, Save and Quit; then a second start, Open Recent, and
everything is there.
"""

from journey import Journey, JourneyFailed, check, wait_until
from zentu_ui import (FILE_MENU, HELP_MENU, PANE_BAR_HEIGHT, ROW_LABEL_MENU, ProjectWindow, active_stack,
                      closed_track_reopen_arrow, distance, load_factory_tag_window, stack_items)

VIDEO_SECONDS = 20


EDIT_BAR_PADDING = 8
EDIT_BAR_BUTTON = 28
EDIT_BAR_SPACING = 2
EDIT_BAR_BUTTONS = 4  # add row, send to stack, export, analytics
# Pixels into a stack clip where the journey clicks to enter it near its start: past the 6-pixel zone
# where a Shift-drag trims.
CLIP_ENTRY_OFFSET = 9


def tags_titled(project, title):
    return [tag for tag in project["tags"] if tag["title"] == title]


def hex_colour(text):
    return tuple(int(text[i:i + 2], 16) for i in (1, 3, 5))


def drawn_row_labels(j, window, saved):
    """The timeline's rows top to bottom, named by the saved row whose colour each row label wears."""
    screen = j.grab_screen()
    names = []
    for label, _ in window.rows("timeline"):
        shown = screen.pixel(label.x + 3, label.y + label.height // 2)
        names.append(min(saved["rows"], key=lambda row: distance(hex_colour(row["color"]), shown))["label"])
    return names


def check_rows_as_saved(j, window, package, what):
    saved = j.dump(package)
    shown = drawn_row_labels(j, window, saved)
    stored = [row["label"] for row in saved["rows"]]
    check(shown == stored, f"{what}: the timeline shows the rows {shown}, the project saved {stored}")
    orders = [row["order"] for row in saved["rows"]]
    check(len(set(orders)) == len(orders), f"{what}: rows saved with shared order numbers {orders}")
    return stored


def run(j):
    video = j.make_video("Cup Final.mp4", seconds=VIDEO_SECONDS)
    season = j.home / "Documents" / "Season"
    season.mkdir(parents=True)
    package = season / "Cup Final.zentu"
    app = j.launch()

    with j.step("the agreement comes first"):
        agreement = j.wait_window("^Zentu$", timeout=40)
        j.expect_painted(agreement, "the agreement window")
        j.doc_shot("openbox-agreement", agreement, every_screen=True)
        check(not j.windows("^Untitled"), "a project window is open before the agreement is accepted")

    with j.step("accept the agreement"):
        agreement.activate()
        j.key("space", "Return")
        j.wait_window_gone(agreement)

    with j.step("the Welcome window over the project window"):
        untitled = ProjectWindow(j, j.wait_window("^Untitled"))
        welcome = j.wait_window("^Welcome to Zentu$")
        j.settle(1.5)
        j.expect_painted(welcome, "the Welcome window")
        j.doc_shot("openbox-welcome", welcome)

    with j.step("Not now closes the Welcome window"):
        welcome.activate()
        j.key("Escape")
        j.wait_window_gone(welcome)

    with j.step("New Project asks for the video"):
        untitled.activate()
        j.key("ctrl+n")
        panel = j.wait_window("^New Project$")
        j.expect_painted(panel, "the New Project panel")
        j.doc_shot("openbox-new-project-videos", panel)
        j.type_path(video)

    with j.step("name and place the new project"):
        save_panel = j.wait_window("^New Project from Videos$")
        j.expect_painted(save_panel, "the project's save panel")
        j.doc_shot("openbox-new-project-save", save_panel)
        j.type_path(package.with_suffix(""))

    with j.step("the new project opens in its own window and is saved"):
        project = ProjectWindow(j, j.wait_window("^Cup Final"))
        saved = j.wait_package(package, lambda p: p["sources"], what="the new project's package")
        check(saved["sources"][0]["video"] == video.name, f"the project's video is {saved['sources']}")
        check(abs(saved["sources"][0]["duration"] - VIDEO_SECONDS) < 0.5, "the video's length was not stored")
        j.screenshot("new-project")

    j.state = {"package": package, "project": project, "app": app, "video": video}
    tag_with_factory_window(j)
    edit_project(j)
    pane_controls(j)
    build_the_stack(j)
    present_and_save(j)
    start_again(j)


def tag_with_factory_window(j):
    package, project = j.state["package"], j.state["project"]
    with j.step("the factory tag window from the Tag Window menu"):
        load_factory_tag_window(j, project)
        j.screenshot("factory-tag-window")

    with j.step("tag while the video plays: a click, a hotkey, a toggle across a backward seek"):
        project.activate()
        shot_button = project.tag_button("Shot").centre()  # found before the video runs
        j.key("space")  # play
        j.settle(1.0)
        j.click(*shot_button)
        j.key("g")  # Goal
        j.settle(1.5)
        j.key("a")  # Attack on: its start is two seconds before the press
        j.settle(1.0)
        j.key("ctrl+shift+Left", "ctrl+shift+Left", "ctrl+shift+Left")  # back 4.5 s, before that start
        j.settle(0.5)
        j.key("a")  # Attack off
        j.key("space")  # pause
        tagged = j.wait_package(package, lambda p: len(p["tags"]) >= 3, what="three tags in the package")
        j.screenshot("tagged")
        titles = sorted(tag["title"] for tag in tagged["tags"])
        check(titles == ["Attack", "Goal", "Shot"], f"the tags are {titles}")
        check(len(project.wait_rows("timeline", 3)) == 3, "the timeline does not show three rows")

    with j.step("the rows are drawn in the order they are saved, each with its own number"):
        j.state["row order"] = check_rows_as_saved(j, project, package, "after tagging")
        timeline = project.pane("timeline")
        j.doc_shot("openbox-timeline-rows", box=(timeline.x, timeline.y, timeline.width, timeline.height),
                   every_screen=True)

    with j.step("the toggle left on across the backward seek is a sound tag", keep_going=True):
        attack = tags_titled(tagged, "Attack")[0]
        check(0 <= attack["start"] < attack["end"] <= VIDEO_SECONDS and attack["duration"] < 8,
              f"the toggled Attack tag runs from {attack['start']} to {attack.get('end')}")


def edit_project(j):
    package, project = j.state["package"], j.state["project"]
    before = j.dump(package)
    goal = tags_titled(before, "Goal")[0]
    row_labels = [row["label"] for row in before["rows"]]

    with j.step("trim the Goal tag: its start to the playhead"):
        goal_row = row_labels.index("Goal")
        box = project.boxes("timeline", goal_row)[0]
        j.click(*box.centre())
        j.key("ctrl+Right", "ctrl+Right")  # one second after the tag's start
        j.key("ctrl+i")
        trimmed = j.wait_package(package,
                                 lambda p: abs(tags_titled(p, "Goal")[0]["start"] - goal["start"]) > 0.2,
                                 what="the Goal tag's new start")
        new_goal = tags_titled(trimmed, "Goal")[0]
        check(abs(new_goal["start"] - (goal["start"] + 1.0)) < 0.25 and new_goal["end"] == goal["end"],
              f"the Goal tag runs {new_goal['start']}-{new_goal['end']}, was {goal['start']}-{goal['end']}")

    with j.step("rename the Goal row"):
        label, _ = project.rows("timeline")[goal_row]
        menu = j.open_menu(*label.centre(), button=3)
        j.doc_shot("openbox-menu-row-label")
        j.choose(menu, ROW_LABEL_MENU.index("Rename Row…"), count=len(ROW_LABEL_MENU))
        j.settle(0.5)
        j.key("ctrl+a")
        j.type_text("Goals")
        j.key("Return")
        # The rows and the tags reach the package through separate change notices, so an autosave
        # may fall between them: wait for the saved project that has both.
        renamed = j.wait_package(package, lambda p: "Goals" in [row["label"] for row in p["rows"]]
                                 and tags_titled(p, "Goals"), what="the row and its tag named Goals")
        check("Goal" not in [row["label"] for row in renamed["rows"]], "the old row name is still there")
        check(tags_titled(renamed, "Goals"), "the row's tag did not take the new name")

    with j.step("the rename moved no row", keep_going=True):
        after = check_rows_as_saved(j, project, package, "after the rename")
        expected = ["Goals" if label == "Goal" else label for label in j.state["row order"]]
        check(after == expected, f"the rows read {after} after the rename, were {j.state['row order']}")

    with j.step("a duplicate shows at once, selected, and Delete takes it away"):
        shot_row = [row["label"] for row in j.dump(package)["rows"]].index("Shot")
        rows = len(project.rows("timeline"))
        j.click(*project.boxes("timeline", shot_row)[0].centre())
        j.key("ctrl+d")
        j.wait_package(package, lambda p: tags_titled(p, "Shot (Copy)"), what="the duplicated Shot tag")
        # The copy comes on a row of its own, below the others, without anything rebuilding the rows.
        wait_until(lambda: len(project.rows("timeline")) == rows + 1, 3,
                   "the duplicate drawn on the timeline at once")
        timeline = project.pane("timeline")
        j.doc_shot("openbox-timeline-duplicate", box=(timeline.x, timeline.y, timeline.width, timeline.height),
                   every_screen=True)
        j.key("Delete")  # acts on the tag drawn selected: the copy, not its original
        j.wait_package(package, lambda p: not tags_titled(p, "Shot (Copy)") and len(tags_titled(p, "Shot")) == 1,
                       what="Delete taking the selected duplicate away")
        wait_until(lambda: len(project.rows("timeline")) == rows, 5, "the duplicate's row gone from the timeline")


def pane_controls(j):
    """The timeline's edit bar icons, the shortcuts panel and a closed track's reopen arrow."""
    project = j.state["project"]
    timeline = project.pane("timeline")

    with j.step("every button of the timeline's edit bar draws its icon", keep_going=True):
        bar = (timeline.x, timeline.y, EDIT_BAR_PADDING + EDIT_BAR_BUTTONS * (EDIT_BAR_BUTTON + EDIT_BAR_SPACING),
               PANE_BAR_HEIGHT)
        screen = j.grab_screen()
        for index in range(EDIT_BAR_BUTTONS):
            left = timeline.x + EDIT_BAR_PADDING + index * (EDIT_BAR_BUTTON + EDIT_BAR_SPACING)
            button = screen.crop(left + 4, timeline.y + 4, EDIT_BAR_BUTTON - 8, PANE_BAR_HEIGHT - 8)
            background = button.pixel(0, 0)
            drawn = button.share_of(lambda p, b=background: distance(p, b) > 40, step=1)
            check(drawn > 0.03, f"the edit bar's button {index + 1} draws nothing ({drawn:.3f})")
        j.doc_shot("openbox-timeline-edit-bar", box=bar, every_screen=True)

    with j.step("Help > Keyboard Shortcuts opens the panel, Escape closes it"):
        project.activate()
        menu = project.menu("Help")
        j.choose(menu, HELP_MENU.index("Keyboard Shortcuts"), count=len(HELP_MENU), what="Keyboard Shortcuts")
        panel = j.wait_window("^Keyboard Shortcuts$")
        j.expect_painted(panel, "the Keyboard Shortcuts panel")
        panel.activate()
        j.key("Escape")
        j.wait_window_gone(panel)

    with j.step("Ctrl+W over the timeline closes it, and its arrow opens it again"):
        project.activate()
        rows = len(project.rows("timeline"))
        j.move(*timeline.at(0.5, 0.6))
        j.key("ctrl+w")
        wait_until(lambda: not project.rows("timeline"), 5, "the closed track")
        j.settle(0.5)  # the closed state fades in
        j.doc_shot("openbox-track-closed", box=(timeline.x, timeline.y, timeline.width, timeline.height),
                   every_screen=True)
        j.click(*closed_track_reopen_arrow(j, timeline))
        project.wait_rows("timeline", rows)


def build_the_stack(j):
    package, project = j.state["package"], j.state["project"]
    project_now = j.dump(package)
    labels = [row["label"] for row in project_now["rows"]]
    shot = tags_titled(project_now, "Shot")[0]

    with j.step("add the Shot tag to the stack with its key"):
        j.click(*project.boxes("timeline", labels.index("Shot"))[0].centre())
        j.key("equal")
        stacked = j.wait_package(package, lambda p: len(stack_items(p)) == 1, what="one clip in the stack")
        clip = stack_items(stacked)[0]
        check(clip["kind"] == "clip" and abs(clip["start"] - shot["start"]) < 0.05
              and abs(clip["end"] - shot["end"]) < 0.05, f"the stack holds {clip}")

    with j.step("drag the Attack tag onto the stack"):
        attack_row = labels.index("Attack")
        attack_box = project.boxes("timeline", attack_row)[0]
        if attack_box.width < 40:
            # On a busy machine the playhead may hardly move while the toggle is on, leaving a tag so
            # narrow that all of it is trim edge: lengthen it by 2.5 s first, as a coach would.
            j.click(*attack_box.centre())
            j.key("shift+o")
            attack_box = wait_until(lambda: next((box for box in project.boxes("timeline", attack_row)
                                                  if box.width >= 40), None), 10, "a wider Attack tag")
        j.drag(attack_box.centre(), project.pane("stack").at(0.5, 0.7))
        j.wait_package(package, lambda p: len(stack_items(p)) == 2, what="the dragged tag in the stack")
        j.screenshot("stack-by-key-and-drag")
        stack = project.pane("stack")
        # The edit bar's buttons and its zoom slider side by side, on the small screen too.
        j.doc_shot("openbox-stack-pane", box=(stack.x, stack.y, stack.width, stack.height), every_screen=True)

    with j.step("split the Shot clip at the playhead"):
        before = j.dump(package)
        shot_row = [row["name"] for row in active_stack(before)["rows"]].index("Shot")
        # A click inside a clip enters it at the time under the pointer: near its start, clear of the
        # trim edge, so the split, the stop frame and the title card all land inside this clip.
        shot_box = project.boxes("stack", shot_row)[0]
        j.click(shot_box.x + min(CLIP_ENTRY_OFFSET, shot_box.width // 4), shot_box.centre()[1])
        j.key("ctrl+Right", "ctrl+Right", "ctrl+Right", "ctrl+Right")  # two seconds further
        j.key("ctrl+bracketright")
        split = j.wait_package(package, lambda p: len(active_stack(p)["rows"][shot_row]["items"]) == 2,
                               what="the Shot clip in two pieces")
        first, second = active_stack(split)["rows"][shot_row]["items"]
        check(abs(first["end"] - second["start"]) < 0.05 and abs(first["start"] - clip["start"]) < 0.05
              and abs(second["end"] - clip["end"]) < 0.05, f"the pieces are {first} and {second}")
        j.screenshot("split")

    with j.step("a stop frame at the playhead"):
        j.key("backslash")  # the stack's edit mode
        j.key("ctrl+Right", "ctrl+Right")
        j.key("bracketright")
        framed = j.wait_package(package, lambda p: any(i["kind"] == "stopFrame" for i in stack_items(p)),
                                what="a stop frame in the stack")
        j.screenshot("stop-frame")

    with j.step("draw on the stop frame"):
        menu = project.menu("Annotations")
        j.choose(menu, 0, what="Freehand Tool")
        player = project.pane("player")
        j.drag(player.at(0.2, 0.3), player.at(0.45, 0.55), steps=15)
        j.drag(player.at(0.6, 0.25), player.at(0.7, 0.6), steps=15)
        drawn = j.wait_package(package, lambda p: any(len(i["drawings"]) == 2 for i in stack_items(p)
                                                      if i["kind"] == "stopFrame"),
                               what="two drawings on the stop frame")
        before_keys = j.screenshot("drawings")
        player = project.pane("player")
        j.doc_shot("openbox-stop-frame-drawings", box=(player.x, player.y, player.width, player.height))

    with j.step("the 1-3 keys keep the drawings", keep_going=True):
        player_box = project.pane("player")
        picture = (player_box.x, player_box.y, player_box.width, player_box.height - 50)
        shown = j.grab_screen().crop(*picture)
        j.key("1", "2", "3")
        j.settle(2.5)  # longer than the autosave's delay
        kept = j.dump(package)
        counts = [len(i["drawings"]) for i in stack_items(kept) if i["kind"] == "stopFrame"]
        check(counts == [2], f"after the 1-3 keys the stop frame holds {counts} drawings")
        after = j.grab_screen().crop(*picture)
        check(shown.difference(after) < 0.02, "the drawings are gone from the picture")

    with j.step("a label typed on the stop frame keeps its text when Escape ends the typing"):
        menu = project.menu("Annotations")
        j.choose(menu, 5, count=6, what="Text Tool")
        player = project.pane("player")
        j.click(*player.at(0.3, 0.55))  # clear of the two drawings
        j.settle(1.0)
        j.type_text("Press high")
        j.screenshot("label-typed")
        j.key("Escape")

        def label_texts(p):
            return [[d["text"] for d in i["drawings"] if "text" in d] for i in stack_items(p)
                    if i["kind"] == "stopFrame"]
        labelled = j.wait_package(package, lambda p: label_texts(p) == [["Press high"]],
                                  what="the stop frame's one label reading Press high")
        check(len([d for i in stack_items(labelled) if i["kind"] == "stopFrame" for d in i["drawings"]]) == 3,
              "the stop frame does not hold its two drawings and the label")
        j.settle(1.0)
        j.screenshot("label-kept")

    with j.step("a title card at the playhead"):
        j.key("Escape")
        j.key("ctrl+Right", "ctrl+Right")
        j.settle(1.0)
        player = project.pane("player")
        picture = (player.x, player.y, player.width, player.height - 50)
        before_card = j.grab_screen().crop(*picture)
        j.key("ctrl+shift+bracketright")
        # The card comes once the frame under the playhead is read: its blurred backdrop shows.
        wait_until(lambda: j.grab_screen().crop(*picture).difference(before_card) > 0.05, 20,
                   "the title card's blurred backdrop in the player")
        j.let_program_act(1.0)  # the card's text editor takes the keys
        j.key("ctrl+a")
        j.type_text("Second Half")
        j.screenshot("title-card")
        j.click(*project.pane("tags").at(0.5, 0.9))  # done typing
        carded = j.wait_package(package, lambda p: any(i["kind"] == "titleCard" and
                                                       [d.get("text") for d in i["drawings"]] == ["Second Half"]
                                                       for i in stack_items(p)),
                                what="a title card reading Second Half in the stack")
        # The playhead lies inside a piece of the Shot clip: the card splits that piece around itself.
        rows = active_stack(carded)["rows"]
        kinds = [item["kind"] for item in rows[shot_row]["items"]]
        check(len(rows) == 2 and "titleCard" in kinds[1:-1] and kinds[kinds.index("titleCard") - 1] == "clip"
              and kinds[kinds.index("titleCard") + 1] == "clip",
              f"the title card is not inside the Shot clip: rows {[row['name'] for row in rows]}, Shot row {kinds}")

    with j.step("a note on a clip"):
        stack_rows = project.rows("stack")
        j.click(*project.boxes("stack", 0)[-1].centre())
        j.key("n")
        j.settle(1.0)
        j.screenshot("note-editor")
        j.type_text("Press higher here")
        j.key("Return")
        j.wait_package(package, lambda p: any(i.get("note") == "Press higher here" for i in stack_items(p)),
                       what="the clip's note")
        check(len(stack_rows) == 2, f"the stack shows {len(stack_rows)} rows instead of 2")


def presented(j, before):
    """The screen once a presentation has taken it from the picture before and is drawn."""
    return j.steady_picture("the presentation to take the screen",
                            lambda picture: picture.difference(before) > 0.3)


def present_and_save(j):
    package, project, app = j.state["package"], j.state["project"], j.state["app"]

    with j.step("presenting one selected clip says what it plays, and Down says why nothing moves"):
        project.activate()
        j.click(*project.boxes("stack", 0)[0].centre())
        j.settle(0.5)
        panes = j.grab_screen()
        j.key("ctrl+shift+f")
        one_clip = j.screenshot("presenting-one-clip", presented(j, panes))
        j.doc_shot("openbox-presentation-selection", box=(0, 0) + j.screen_size, every_screen=True)
        j.key("Down")
        wait_until(lambda: j.grab_screen().difference(one_clip) > 0.001, 5,
                   "a word on Down at the presentation's only clip")
        j.doc_shot("openbox-presentation-last-clip", box=(0, 0) + j.screen_size, every_screen=True)
        j.key("Escape")

        def four_panes():
            try:
                return len(project.panes()) == 4
            except JourneyFailed:  # the presentation still on its way out: no dividers yet
                return False
        wait_until(four_panes, 10, "the four panes after the presentation")

    with j.step("present the whole stack"):
        project.activate()
        j.click(*project.pane("stack").at(0.6, 0.9))  # nothing selected: the whole stack is presented
        stack_panel = j.grab_screen()
        j.key("ctrl+shift+f")
        presenting = j.screenshot("presenting", presented(j, stack_panel))

    with j.step("step to the next clip while presenting", keep_going=True):
        j.key("Down")
        stepped = j.steady_picture("Down to step to the next item",
                                   lambda picture: picture.difference(presenting) > 0.05)
        j.screenshot("presentation-next-item", stepped)
        j.key("Up")
        j.steady_picture("Up to step back to the first item", lambda picture: picture.difference(presenting) < 0.05)

    with j.step("leave the presentation"):
        j.key("Escape")
        wait_until(four_panes, 10, "the four panes to come back after the presentation")

    with j.step("save and quit"):
        project.activate()
        j.key("ctrl+s")
        j.settle(1.0)
        j.state["saved"] = j.dump(package)
        j.key("ctrl+q")
        code = app.wait_exit(timeout=20, what="the program to quit")
        check(code == 0, f"the program ended with {code}")


def start_again(j):
    package, saved = j.state["package"], j.state["saved"]
    app = j.launch()

    with j.step("the second start goes straight to a project window"):
        untitled = ProjectWindow(j, j.wait_window("^Untitled", timeout=40))
        j.settle(1.0)
        check(not j.windows("^Zentu$"), "the agreement was shown again")
        check(not j.windows("^Welcome to Zentu$"), "the Welcome window was shown again")

    with j.step("Open Recent lists the project", keep_going=True):
        untitled.activate()
        menu = untitled.menu("File")
        recent = j.hover_submenu(menu, FILE_MENU.index("Open Recent"), count=len(FILE_MENU))
        entries = j.menu_items(recent)
        listed = len(entries) >= 2  # the project, then "Clear Menu"
        if listed:
            j.choose(recent, 0, what="the recent project")
        else:
            j.close_menus()
        check(listed, "Open Recent does not list the project made with New Project")

    with j.step("the project opens"):
        if not j.windows("^Cup Final"):
            before = j.window_ids()
            untitled.activate()
            j.key("ctrl+shift+l")  # Open Project…
            panel = j.wait_new_window(before, "the Open Project panel")
            j.type_path(package)
            if panel.id in [w.id for w in j.windows(".+")]:
                j.key("Return")  # a folder panel enters the typed folder first
        project = ProjectWindow(j, j.wait_window("^Cup Final"))
        j.settle(2.0)
        j.screenshot("reopened")

    with j.step("everything is there"):
        again = j.dump(package)
        for key in ("tags", "rows", "stacks", "sources", "template"):
            check(again.get(key) == saved.get(key), f"the project's {key} changed between the two runs")
        check(len(project.wait_rows("timeline", 3)) == 3, "the timeline does not show its three rows")
        check(len(project.wait_rows("stack", 2)) == 2, "the stack does not show its two rows")

    with j.step("the reopened stack lays its clips out across the pane, on the ruler's scale", keep_going=True):
        # Squeezed into the first hundred pixels under a ruler that reads across the pane was the fault:
        # reopened, the stack fits itself to the pane, so its last clip ends past the middle.
        def spread():
            rows = project.rows("stack")
            ends = [box.right for row in range(len(rows)) for box in project.boxes("stack", row)]
            area = rows[0][1] if rows else None
            return ends and area and max(ends) > area.x + area.width * 0.5
        wait_until(spread, 10, "the reopened stack's clips spread across its pane")
        stack = project.pane("stack")
        j.doc_shot("openbox-stack-reopened", box=(stack.x, stack.y, stack.width, stack.height), every_screen=True)
        project.activate()
        j.key("ctrl+shift+b")  # Tag mode, ready for the next game
        wait_until(lambda: len(project.tag_buttons()) == 12, 10, "the factory tag window's 12 buttons")
        j.key("ctrl+q")
        check(app.wait_exit(timeout=20, what="the program to quit") == 0, "the program did not end cleanly")


if __name__ == "__main__":
    Journey.main("first_start", run)
