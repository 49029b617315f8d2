"""The site of the figures, built through the pages as its administrator and its visitors build it:
the administrator registers the first password from loopback and opens the site, each visitor claims
a cubbet from an address of its own, sets it up and stores texts in it."""

from . import html_form, web_client

ADMIN_PASSWORD = "benchadm"
SITE_NAME = "ベンチマーク広場"
TEXT_TITLE = "お知らせ %d"
# A message of a few lines, as visitors leave them.
TEXT_LINES = ["カベットの %d 番目のお知らせです。", "来週の予定表を添えました。ご確認ください。",
              "Cubbet bench: the quick brown fox jumps over the lazy dog.", "以上、よろしくお願いします。"]


class PageError(RuntimeError):
    pass


def expect(answer, text, what):
    """The answer's page, which must say text."""
    page = answer.text()
    if answer.status != 200 or text not in page:
        raise PageError("%s failed (HTTP %d):\n%s" % (what, answer.status, page[:2000]))
    return page


def visitor_address(number):
    """The loopback address that the visitor of a cubbet posts from: cubbet 1's from 127.0.0.1, the
    client of the figures, the others each from its own."""
    return "127.0.0.1" if number == 1 else "127.0.%d.%d" % (1 + number // 250, number % 250 + 1)


def owner_password(number):
    return "pw%d" % number


def open_site(port, doors):
    """Opens the store (the first entry request), registers the administrator and opens the service
    with that many doors."""
    web_client.get(port, web_client.MODULE + "/Plaza")
    signed_in = expect(web_client.post(port, "Config", {"password": ADMIN_PASSWORD}), "UpdateCfg",
                       "registering the administrator")
    fields = html_form.posted_fields(signed_in, "UpdateCfg",
                                     {"CubbetName": SITE_NAME, "SysPassword": ADMIN_PASSWORD, "Status": "1",
                                      "MaxCubbet": str(doors)})
    expect(web_client.post(port, "UpdateCfg", fields), "基本設定を更新しました", "opening the site")


def claim(port, number):
    """Claims and sets up cubbet number as its new owner; the owner's session number."""
    source = visitor_address(number)
    claimed = expect(web_client.post(port, "Logon", {"Mode": "1", "Session": "", "CubbetNo": number,
                                                     "CubbetPW": owner_password(number)}, source),
                     "CubbetCfg", "claiming cubbet %d" % number)
    fields = html_form.posted_fields(claimed, "CubbetCfg",
                                     {"CubbetName": "箱 %d" % number, "EMail": "owner%d@example.jp" % number})
    expect(web_client.post(port, "CubbetCfg", fields, source), "の設定を更新しました",
           "setting up cubbet %d" % number)
    return dict(fields)["Session"]


def put_texts(port, number, session, count):
    """Stores count texts in cubbet number with the owner's session."""
    for n in range(1, count + 1):
        message = "\r\n".join(TEXT_LINES) % n
        fields = {"Session": session, "CubbetNo": number, "Title": TEXT_TITLE % n, "Name": "訪問者",
                  "EMail": "", "URL": "http://", "Message": message}
        expect(web_client.post(port, "PutText", fields, visitor_address(number)), "テキストが送信されました",
               "storing text %d in cubbet %d" % (n, number))


def log_off(port, number, session):
    web_client.get(port, "%s/Logoff?Session=%s" % (web_client.MODULE, session), visitor_address(number))
